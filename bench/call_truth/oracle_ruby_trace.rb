# The Ruby-level calls a program really makes, loaded into it with
# `ruby -r oracle_ruby_trace.rb ...` (or RUBYOPT=-r...); TRACE_OUT names the
# file the calls are appended to when the program exits, one a line:
#
#   call site path, call site line, callee path, callee def line, name,
#   every def of that name up the receiver's ancestors ("path:line|...")
#
# The ancestors' defs let a judge take a static answer that names the
# method an override replaces (`say` written against the module that
# declares it) as the call's target too. Methods written in C (`attr_*`,
# the core's) raise no :call event and are not listed. A pair is written
# once, however often it ran.
$__oracle_ruby_trace_pairs = {}
$__oracle_ruby_trace = TracePoint.new(:call) do |tp|
  # Frame 0 is this block, 1 the callee; 2 is where the call is written
  # (for `Foo.new` the line of `new`, which C runs, so its caller's).
  site = caller_locations(2, 1)&.first
  next unless site
  key = [site.absolute_path || site.path, site.lineno, tp.path, tp.lineno, tp.method_id.to_s]
  next if $__oracle_ruby_trace_pairs.key?(key)
  $__oracle_ruby_trace.disable do
    defs = []
    begin
      tp.self.singleton_class.ancestors.each do |owner|
        next unless owner.instance_methods(false).include?(tp.method_id) ||
                    owner.private_instance_methods(false).include?(tp.method_id)
        where = owner.instance_method(tp.method_id).source_location
        defs << "#{where[0]}:#{where[1]}" if where
      end
    rescue StandardError
      # An object whose singleton class cannot be made (an Integer) or a
      # method gone by now: the callee alone is known.
    end
    $__oracle_ruby_trace_pairs[key] = defs.join('|')
  end
end
$__oracle_ruby_trace.enable
at_exit do
  $__oracle_ruby_trace.disable
  File.open(ENV.fetch('TRACE_OUT'), 'a') do |out|
    $__oracle_ruby_trace_pairs.each { |key, defs| out.puts((key + [defs]).join("\t")) }
  end
end
