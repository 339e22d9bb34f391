# The definitions of Ruby files as Ruby's own parser (Ripper) reads them:
# classes, modules, methods and singleton methods (`def self.x`, and every
# `def` inside `class << self`), with the line of the name and the innermost
# class, module or method holding the definition.
#
#     ruby oracle_ruby.rb ROOT FILE... > one JSON object a line
require "ripper"
require "json"

class DefinitionReader
  def initialize(path)
    @path = path
    @found = []
  end

  attr_reader :found

  def add(name, kind, line, scopes)
    outer = scopes.last
    @found << { "file" => @path, "name" => name, "kind" => kind, "line" => line,
                "scope" => outer ? outer[0] : "", "scope_kind" => outer ? outer[1] : "" }
  end

  # The last constant of a class or module's name and its line:
  # `Rack::Utils` is Utils.
  def constant(node)
    case node && node[0]
    when :const_ref, :top_const_ref then node[1][1..2]
    when :const_path_ref then node[2][1..2]
    when :var_ref then node[1][1..2]
    end
  end

  def name_token(node)
    node = node[1] if node.is_a?(Array) && node[0].is_a?(Symbol) && !node[0].to_s.start_with?("@")
    node.is_a?(Array) && node[0].to_s.start_with?("@") ? [node[1], node[2][0]] : nil
  end

  def walk(node, scopes, singleton = false)
    return unless node.is_a?(Array)
    case node[0]
    when :class, :module
      name, at = constant(node[1])
      if name
        kind = node[0].to_s
        add(name, kind, at[0], scopes)
        body = node[0] == :class ? node[3] : node[2]
        walk(node[2], scopes) if node[0] == :class
        walk(body, scopes + [[name, kind]])
        return
      end
    when :sclass
      walk(node[2], scopes, true)
      return
    when :def
      name, line = name_token(node[1])
      if name
        add(name, singleton ? "singletonMethod" : "method", line, scopes)
        node[2..].each { |child| walk(child, scopes + [[name, "method"]]) }
        return
      end
    when :defs
      name, line = name_token(node[3])
      if name
        add(name, "singletonMethod", line, scopes)
        node[4..].each { |child| walk(child, scopes + [[name, "method"]]) }
        return
      end
    end
    node.each { |child| walk(child, scopes, singleton && !%i[class module].include?(node[0])) }
  end
end

root = ARGV.shift
ARGV.each do |relative|
  source = File.read(File.join(root, relative), encoding: "UTF-8")
  tree = Ripper.sexp(source)
  next unless tree
  reader = DefinitionReader.new("./" + relative)
  reader.walk(tree, [])
  reader.found.each { |d| puts JSON.generate(d) }
end
