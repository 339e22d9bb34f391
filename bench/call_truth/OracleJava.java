// Where each call of a Java tree really goes, by the Java compiler.
//
//   java OracleJava.java ROOT OUT.jsonl --files-from LIST [--all-from LIST] [--classpath JARS]
//
// Every file of --all-from (the callers of --files-from when absent; paths
// relative to ROOT) is parsed and attributed as one compilation
// (`JavacTask.analyze()`), with JARS on the class path for the libraries
// the tree uses; a file that does not compile still gives every call the
// compiler could attribute. Every method call, `new`, explicit `this(...)` /
// `super(...)` and method reference (`Foo::bar`) of the callers is asked of
// the compiler (`Trees.getElement`), which names the method or constructor
// it binds. Writes one JSON line per caller file, in the form
// oracle_jedi.py writes (see there): sites with `l`, `c` (the called name's
// one-based line and column), `s` (the call's first line), `n`, `k`, `t`,
// `f` ("bare", "self" for this/super, "qualified", "member", "new",
// "reference"), `r` and `w`.
//
// A target is [file, first line, name line, name]: the lines a record of
// the method may start on, from its first annotation or modifier to its
// name. A constructor call names the constructor and its class (the class
// alone when the constructor is the implicit one); an anonymous class
// names the class or interface it extends. "in": a method, constructor or
// class of ROOT; "out": one of the JDK or a library; "none": an abstract
// or interface method without a body (what runs is not known statically),
// or a call the compiler could not attribute.
import com.sun.source.tree.ClassTree;
import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.ExpressionTree;
import com.sun.source.tree.IdentifierTree;
import com.sun.source.tree.MemberReferenceTree;
import com.sun.source.tree.MemberSelectTree;
import com.sun.source.tree.MethodInvocationTree;
import com.sun.source.tree.MethodTree;
import com.sun.source.tree.NewClassTree;
import com.sun.source.tree.ParameterizedTypeTree;
import com.sun.source.tree.Tree;
import com.sun.source.tree.AnnotatedTypeTree;
import com.sun.source.util.JavacTask;
import com.sun.source.util.SourcePositions;
import com.sun.source.util.TreePath;
import com.sun.source.util.TreePathScanner;
import com.sun.source.util.Trees;
import java.io.IOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.lang.model.element.Element;
import javax.lang.model.element.ElementKind;
import javax.lang.model.element.ExecutableElement;
import javax.lang.model.element.Modifier;
import javax.lang.model.element.TypeElement;
import javax.lang.model.type.DeclaredType;
import javax.lang.model.type.TypeMirror;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

public class OracleJava {
    private final Path root;
    private final Trees trees;
    private final SourcePositions positions;
    private final Map<CompilationUnitTree, String> texts = new HashMap<>();

    OracleJava(Path root, Trees trees) {
        this.root = root;
        this.trees = trees;
        this.positions = trees.getSourcePositions();
    }

    public static void main(String[] args) throws IOException {
        Path root = Path.of(args[0]).toAbsolutePath().normalize();
        Path out = Path.of(args[1]).toAbsolutePath();
        List<String> callers = listed(option(args, "--files-from", null));
        String all = option(args, "--all-from", null);
        List<String> program = all == null ? callers : listed(all);
        String classpath = option(args, "--classpath", "");

        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        StandardJavaFileManager files = compiler.getStandardFileManager(null, null, StandardCharsets.UTF_8);
        List<Path> paths = new ArrayList<>();
        for (String file : program) paths.add(root.resolve(file));
        List<String> options = new ArrayList<>(List.of("-proc:none", "-implicit:none", "-Xmaxerrs", "100000",
                "-encoding", "UTF-8", "-nowarn", "-XDshould-stop.ifError=FLOW"));
        if (!classpath.isEmpty()) options.addAll(List.of("-classpath", classpath));
        int[] errors = {0};
        JavacTask task = (JavacTask) compiler.getTask(null, files, d -> {
            if (d.getKind() == javax.tools.Diagnostic.Kind.ERROR) errors[0]++;
        }, options, null, files.getJavaFileObjectsFromPaths(paths));
        Iterable<? extends CompilationUnitTree> units = task.parse();
        task.analyze();
        System.err.println("OracleJava: " + paths.size() + " files, " + errors[0] + " compile errors");

        OracleJava oracle = new OracleJava(root, Trees.instance(task));
        Set<String> wanted = new LinkedHashSet<>();
        for (String caller : callers) wanted.add(root.resolve(caller).normalize().toString());
        Path part = Path.of(out + ".part");
        try (Writer writer = Files.newBufferedWriter(part, StandardCharsets.UTF_8)) {
            for (CompilationUnitTree unit : units) {
                String file = Path.of(unit.getSourceFile().toUri()).normalize().toString();
                if (!wanted.contains(file)) continue;
                writer.write(oracle.record(unit));
                writer.write('\n');
            }
        }
        Files.move(part, out, StandardCopyOption.REPLACE_EXISTING);
    }

    static String option(String[] args, String name, String fallback) {
        for (int i = 0; i + 1 < args.length; i++) if (args[i].equals(name)) return args[i + 1];
        return fallback;
    }

    static List<String> listed(String file) throws IOException {
        List<String> lines = new ArrayList<>();
        for (String line : Files.readAllLines(Path.of(file))) if (!line.isBlank()) lines.add(line.strip());
        return lines;
    }

    String text(CompilationUnitTree unit) {
        return texts.computeIfAbsent(unit, u -> {
            try {
                return u.getSourceFile().getCharContent(true).toString();
            } catch (IOException e) {
                return "";
            }
        });
    }

    int lineOf(CompilationUnitTree unit, long position) {
        return (int) unit.getLineMap().getLineNumber(position);
    }

    String stored(CompilationUnitTree unit) {
        Path file = Path.of(unit.getSourceFile().toUri()).normalize();
        return file.startsWith(root) ? "./" + root.relativize(file) : null;
    }

    String record(CompilationUnitTree unit) {
        StringBuilder sites = new StringBuilder();
        new TreePathScanner<Void, Void>() {
            @Override
            public Void visitMethodInvocation(MethodInvocationTree call, Void unused) {
                add(sites, site(unit, getCurrentPath(), call.getMethodSelect(), call));
                return super.visitMethodInvocation(call, unused);
            }

            @Override
            public Void visitNewClass(NewClassTree call, Void unused) {
                add(sites, site(unit, getCurrentPath(), call.getIdentifier(), call));
                return super.visitNewClass(call, unused);
            }

            @Override
            public Void visitMemberReference(MemberReferenceTree reference, Void unused) {
                add(sites, site(unit, getCurrentPath(), reference, reference));
                return super.visitMemberReference(reference, unused);
            }
        }.scan(unit, null);
        return "{\"file\": " + quote(stored(unit)) + ", \"sites\": [" + sites + "]}";
    }

    static void add(StringBuilder sites, String site) {
        if (site == null) return;
        if (sites.length() > 0) sites.append(", ");
        sites.append(site);
    }

    // The called name as written, where it stands and what it is called on;
    // null for a tree the compiler made (the implicit `super()` of a
    // constructor, an enum constant's construction), which has no text.
    String site(CompilationUnitTree unit, TreePath path, Tree callee, Tree call) {
        String source = text(unit);
        Tree named = callee;
        while (named instanceof ParameterizedTypeTree || named instanceof AnnotatedTypeTree) {
            named = named instanceof ParameterizedTypeTree p ? p.getType() : ((AnnotatedTypeTree) named).getUnderlyingType();
        }
        String name;
        long at;
        String receiver = "";
        String form;
        if (named instanceof IdentifierTree identifier) {
            name = identifier.getName().toString();
            at = positions.getStartPosition(unit, identifier);
            form = call instanceof NewClassTree ? "new" : name.equals("this") || name.equals("super") ? "self" : "bare";
        } else if (named instanceof MemberSelectTree select) {
            name = select.getIdentifier().toString();
            at = positions.getEndPosition(unit, select) - name.length();
            receiver = written(unit, select.getExpression());
            form = call instanceof NewClassTree ? "new" : formOf(select.getExpression());
        } else if (named instanceof MemberReferenceTree reference) {
            // (`Foo::new` names the constructor `<init>`: the site is its `new`.)
            name = reference.getMode() == MemberReferenceTree.ReferenceMode.NEW ? "new" : reference.getName().toString();
            receiver = written(unit, reference.getQualifierExpression());
            at = source.lastIndexOf(name, (int) positions.getEndPosition(unit, reference));
            form = "reference";
        } else {
            return null;
        }
        if (at < 0 || !source.startsWith(name, (int) at)) return null;
        long start = positions.getStartPosition(unit, call);
        Element element = trees.getElement(path);
        if (name.equals("this") || name.equals("super") || name.equals("new")) {
            name = element instanceof ExecutableElement e ? e.getEnclosingElement().getSimpleName().toString() : name;
        }
        StringBuilder site = new StringBuilder();
        site.append("{\"l\": ").append(lineOf(unit, at)).append(", \"c\": ")
            .append(unit.getLineMap().getColumnNumber(at) - 1).append(", \"s\": ").append(lineOf(unit, start))
            .append(", \"n\": ").append(quote(name)).append(", \"f\": ").append(quote(form))
            .append(", \"r\": ").append(quote(receiver)).append(", ");
        site.append(answer(element, call, path)).append("}");
        return site.toString();
    }

    String formOf(ExpressionTree on) {
        if (on instanceof IdentifierTree identifier) {
            String word = identifier.getName().toString();
            return word.equals("this") || word.equals("super") ? "self" : "qualified";
        }
        if (on instanceof MemberSelectTree select) {
            String word = select.getIdentifier().toString();
            if (word.equals("this") || word.equals("super")) return "self";  // Outer.this.m(), Iface.super.m()
            ExpressionTree inner = select.getExpression();
            while (inner instanceof MemberSelectTree s) inner = s.getExpression();
            return inner instanceof IdentifierTree ? "qualified" : "member";
        }
        return "member";
    }

    String written(CompilationUnitTree unit, Tree tree) {
        String source = text(unit);
        long from = positions.getStartPosition(unit, tree), to = positions.getEndPosition(unit, tree);
        if (from < 0 || to < from || to > source.length()) return "";
        String text = source.substring((int) from, (int) to).replaceAll("\\s+", " ");
        return text.length() > 40 ? text.substring(0, 40) : text;
    }

    String answer(Element element, Tree call, TreePath path) {
        if (!(element instanceof ExecutableElement method)) return "\"k\": \"none\", \"t\": [], \"w\": \"\"";
        List<String> targets = new ArrayList<>();
        boolean outside = false;
        if (method.getKind() == ElementKind.CONSTRUCTOR) {
            Element type = method.getEnclosingElement();
            if (call instanceof NewClassTree created && created.getClassBody() != null) {
                // An anonymous class: the class or interface it is written with.
                Element named = trees.getElement(new TreePath(path, created.getIdentifier()));
                type = named instanceof TypeElement ? named : superOf((TypeElement) type);
            } else {
                String constructor = target(method);
                if (constructor != null) targets.add(constructor);
            }
            String of = type == null ? null : target(type);
            if (of != null) targets.add(of);
            outside = targets.isEmpty();
        } else {
            if (method.getModifiers().contains(Modifier.ABSTRACT)
                || (method.getEnclosingElement().getKind() == ElementKind.INTERFACE
                    && !method.isDefault() && !method.getModifiers().contains(Modifier.STATIC)
                    && !method.getModifiers().contains(Modifier.PRIVATE))) {
                return target(method) != null ? "\"k\": \"none\", \"t\": [], \"w\": \"abstract\""
                                              : "\"k\": \"out\", \"t\": [], \"w\": \"outside\"";
            }
            String found = target(method);
            if (found != null) targets.add(found);
            outside = targets.isEmpty();
        }
        if (outside) return "\"k\": \"out\", \"t\": [], \"w\": \"outside\"";
        return "\"k\": \"in\", \"t\": [" + String.join(", ", targets) + "], \"w\": \"\"";
    }

    static TypeElement superOf(TypeElement anonymous) {
        List<? extends TypeMirror> interfaces = anonymous.getInterfaces();
        TypeMirror base = interfaces.isEmpty() ? anonymous.getSuperclass() : interfaces.get(0);
        return base instanceof DeclaredType declared && declared.asElement() instanceof TypeElement t ? t : null;
    }

    static final Pattern TYPE_WORD = Pattern.compile("\\b(?:class|interface|enum|record)\\s+");

    // [file, first line, name line, name] of a declaration of ROOT, or null
    // for one outside it or one the compiler made (a default constructor).
    String target(Element element) {
        TreePath path = trees.getPath(element);
        if (path == null) return null;
        CompilationUnitTree unit = path.getCompilationUnit();
        String file = stored(unit);
        if (file == null) return null;
        Tree tree = path.getLeaf();
        String source = text(unit);
        long start = positions.getStartPosition(unit, tree);
        if (start < 0) return null;
        String name;
        Matcher found;
        if (tree instanceof MethodTree method) {
            boolean constructor = element.getKind() == ElementKind.CONSTRUCTOR;
            name = constructor ? element.getEnclosingElement().getSimpleName().toString() : method.getName().toString();
            found = Pattern.compile("\\b" + Pattern.quote(name) + "\\s*\\(").matcher(source);
        } else if (tree instanceof ClassTree type) {
            name = type.getSimpleName().toString();
            found = Pattern.compile(TYPE_WORD.pattern() + Pattern.quote(name) + "\\b").matcher(source);
        } else {
            return null;
        }
        long end = positions.getEndPosition(unit, tree);
        if (!found.find((int) start) || (end >= 0 && found.start() >= end)) return null;
        int first = lineOf(unit, start), last = lineOf(unit, found.end() - 1);
        return "[" + quote(file) + ", " + first + ", " + last + ", " + quote(name) + "]";
    }

    static String quote(String text) {
        if (text == null) return "null";
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            switch (c) {
                case '"' -> out.append("\\\"");
                case '\\' -> out.append("\\\\");
                case '\n' -> out.append("\\n");
                case '\t' -> out.append("\\t");
                case '\r' -> out.append("\\r");
                default -> {
                    if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
                    else out.append(c);
                }
            }
        }
        return out.append('"').toString();
    }
}
