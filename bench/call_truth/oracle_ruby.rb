# Ruby's own parser (Ripper) on each file named on stdin, one JSON object a
# line: every definition (def, def self.x, class, module) and every call site
# written with a method name (helper(a), run a, go, x.y, Foo.make, x&.y,
# the setter of x.y = v).
#
#   {"t":"def","f":FILE,"l":LINE,"n":NAME,"k":"def|defs|class|module","scope":"A::B","base":"A::C"}
#   {"t":"call","f":FILE,"l":LINE,"n":NAME,"recv":"none|self|const:A::B|super|other","in":DEF_LINE}
#
# "in" is the line of the innermost def holding the call (0: a class or file
# body); "form":"vcall" marks a bare name with neither arguments nor
# parentheses (`all_commands[name]`), which only the parser's knowledge of
# the locals in scope tells from a variable. A bare identifier Ripper reads as a method call (vcall) is a call;
# one it knows as a local (var_ref) is not. Operators, indexing and
# `&:sym` are not listed: nothing names them at the call. `super` and
# `super(...)` call the method of the def's own name an ancestor holds
# (recv "super"); the parser's tree gives them no line, so the lines of the
# `super` keywords, in the order the walk meets them, stand in.
require "ripper"
require "json"

class RubySites
  def initialize(file, super_lines)
    @file = file
    @scope = []
    @defs = []
    @def_names = []
    @super_lines = super_lines
  end

  def emit(hash)
    puts JSON.generate(hash.merge("f" => @file))
  end

  def const_name(node)
    return nil unless node.is_a?(Array)
    case node[0]
    when :const_ref, :var_ref, :top_const_ref then node[1][0] == :@const ? node[1][1] : nil
    when :const_path_ref
      left = const_name(node[1])
      left && node[2][0] == :@const ? "#{left}::#{node[2][1]}" : nil
    when :@const then node[1]
    end
  end

  def receiver(node)
    return "self" if node.is_a?(Array) && node[0] == :var_ref && node[1][0] == :@kw && node[1][1] == "self"
    name = const_name(node)
    name ? "const:#{name}" : "other"
  end

  def call(name_node, recv, form = nil)
    return unless name_node.is_a?(Array) && %i[@ident @const].include?(name_node[0])
    record = { "t" => "call", "l" => name_node[2][0], "n" => name_node[1], "recv" => recv,
               "in" => @defs.empty? ? 0 : @defs.last }
    record["form"] = form if form
    emit(record)
  end

  def walk(node)
    return unless node.is_a?(Array)
    return node.each { |child| walk(child) } unless node[0].is_a?(Symbol)
    case node[0]
    when :module, :class
      name = const_name(node[1]) || "?"
      record = { "t" => "def", "l" => node[1].flatten.find { |x| x.is_a?(Integer) }, "n" => name.split("::").last,
                 "k" => node[0].to_s, "scope" => @scope.join("::") }
      # (A class's superclass, written as a constant: `class Options < Arguments`.)
      record["base"] = const_name(node[2]) if node[0] == :class && const_name(node[2])
      emit(record)
      walk(node[2]) if node[0] == :class
      @scope.push(name)
      saved, @defs = @defs, []
      walk(node[-1])
      @defs = saved
      @scope.pop
      return
    when :def, :defs
      name_node = node[0] == :def ? node[1] : node[3]
      if name_node.is_a?(Array) && name_node[2].is_a?(Array)
        emit("t" => "def", "l" => name_node[2][0], "n" => name_node[1], "k" => node[0].to_s,
             "scope" => @scope.join("::"))
        @defs.push(name_node[2][0])
        @def_names.push(name_node[1])
        node[(node[0] == :def ? 2 : 4)..].each { |child| walk(child) }
        @def_names.pop
        @defs.pop
        return
      end
    when :assign, :opassign
      # `obj.name = v` calls the setter `name=`; `obj.name ||= v` the getter too.
      target = node[1]
      if target.is_a?(Array) && target[0] == :field && target[3].is_a?(Array) && target[3][0] == :@ident
        name_node = target[3]
        call([:@ident, "#{name_node[1]}=", name_node[2]], receiver(target[1]))
        call(name_node, receiver(target[1])) if node[0] == :opassign
        walk(target[1])
        walk(node[2..])
        return
      end
    when :super, :zsuper
      line = @super_lines.shift
      if line && !@def_names.empty?
        emit("t" => "call", "l" => line, "n" => @def_names.last, "recv" => "super", "in" => @defs.last)
      end
      walk(node[1..]) if node[0] == :super
      return
    when :fcall, :vcall
      call(node[1], "none", node[0] == :vcall ? "vcall" : nil)
      return
    when :command
      call(node[1], "none")
      walk(node[2..])
      return
    when :call, :command_call
      call(node[3], receiver(node[1])) unless node[3] == :call
      walk(node[1])
      walk(node[4..]) if node[0] == :command_call
      return
    when :@ident, :@const, :@kw, :@ivar, :@int, :@tstring_content, :@period, :@op, :@label
      return
    end
    node[1..].each { |child| walk(child) }
  end
end

STDIN.each_line do |line|
  file = line.chomp
  source = nil
  tree = begin
    source = File.read(file, encoding: "UTF-8")
    Ripper.sexp(source)
  rescue StandardError
    nil
  end
  if tree.nil?
    puts JSON.generate("t" => "unparsed", "f" => file)
    next
  end
  # (`:super` and `x.super` name no keyword.)
  tokens = Ripper.lex(source).reject { |(_, kind)| %i[on_sp on_nl on_ignored_nl on_comment].include?(kind) }
  super_lines = []
  tokens.each_with_index do |token, i|
    next unless token[1] == :on_kw && token[2] == "super"
    before = i > 0 ? tokens[i - 1] : nil
    next if before && (before[1] == :on_symbeg || before[1] == :on_period || (before[1] == :on_op && before[2] == "&."))
    super_lines << token[0][0]
  end
  RubySites.new(file, super_lines).walk(tree)
end
