-- The Lua-to-Lua calls a program really makes, loaded before it:
--
--   TRACE_OUT=calls.tsv lua5.4 -e 'dofile"oracle_lua_trace.lua"' prog.lua
--   (or LUA_INIT=@oracle_lua_trace.lua)
--
-- Each call is written once, however often it ran, as a line of
--
--   call site source, call site line, callee source, callee's first line,
--   how the call names the callee ("global", "local", "method", "field",
--   "upvalue", "metamethod", "for iterator", ...), the name it uses
--
-- Sources are Lua's own (`@path` for a file). A call made from C (`pcall`,
-- `table.sort`'s comparator, `require` running a chunk) has no line of
-- Lua code that writes it and is left out, as are C functions called. A
-- tail call (`return f(x)`) replaces its caller's frame before the hook
-- sees it, so its site is lost: those are counted on the last line
-- ("tail", count) and not listed.
local getinfo, sethook = debug.getinfo, debug.sethook
local out_path = os.getenv("TRACE_OUT")
local seen = {}
local order = {}
local tail_calls = 0

-- A chunk loaded from a string has the string as its source: its short
-- form stands for it.
local function source_of(info)
  local source = info.source
  if source:sub(1, 1) == "@" then return source end
  return "=" .. info.short_src:gsub("[\t\n]", " ")
end

local function hook(event)
  if event ~= "call" then
    tail_calls = tail_calls + 1
    return
  end
  -- Level 1 is this hook, 2 the function entered, 3 the one calling it.
  local callee = getinfo(2, "Sn")
  if not callee or callee.what ~= "Lua" then return end
  local site = getinfo(3, "Sl")
  if not site or site.what == "C" or site.currentline < 0 then return end
  local key = source_of(site) .. "\t" .. site.currentline .. "\t" .. source_of(callee) .. "\t" .. callee.linedefined
    .. "\t" .. (callee.namewhat or "") .. "\t" .. (callee.name or "")
  if not seen[key] then
    seen[key] = true
    order[#order + 1] = key
  end
end

local written = false
local function write_out()
  if written or not out_path then return end
  written = true
  sethook()
  local out = assert(io.open(out_path, "a"))
  for _, key in ipairs(order) do
    out:write(key, "\n")
  end
  out:write("tail\t", tail_calls, "\n")
  out:close()
end

-- Lua has no exit hook: a program that ends normally or by an error closes
-- its state, which finalizes this sentinel; `os.exit` without closing the
-- state does not, so it writes first.
local exit = os.exit
os.exit = function(...)
  write_out()
  return exit(...)
end
local sentinel = setmetatable({}, { __gc = write_out })
debug.getregistry()["oracle_lua_trace.sentinel"] = sentinel

sethook(hook, "c")
