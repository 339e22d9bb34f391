<?php
// PHP's own tokenizer (token_get_all) on each file named on stdin, one JSON
// object a line: every named function, method, class, interface, trait and
// enum, and every call site written with a name: f(), $x->m(), $x?->m(),
// A::m(), new A(). The shape is that of oracle_ruby.rb:
//   {"t":"def","f":FILE,"l":LINE,"e":END,"n":NAME,"k":KIND,"scope":CLASS,"cls":FQN}
//   {"t":"class","f":FILE,"l":LINE,"n":NAME,"fqn":FQN,"bases":[FQN...],"parent":FQN}
//   {"t":"call","f":FILE,"l":LINE,"n":NAME,"recv":"none|self|const:FQN|new|other","in":DEF_LINE,"cls":FQN}
// (a `new` site also names the class it makes, "made": FQN; "from" is the
// line its statement starts on)
// "in" is the line of the innermost named function or method holding the
// call (a closure's calls count for the function around it; 0: file or class
// body). A call through a variable ($f(), $x->$m()) names nothing and is left
// out; `self::`, `static::` and `$this->` are "self" (with the class they
// stand in, "cls"), `parent::m()` names the parent class. A class name is
// resolved as PHP resolves it: a leading `\` is already whole, `namespace\X`
// and an unimported name are the file's namespace's, and a first part that a
// `use` imports (`use A\B as C;`, `use A\{B, C}`) stands for the import.
// `new self`, `new static` and `new parent` name their class. A class's
// bases are what it extends, implements and the traits it uses, resolved the
// same way, so that a judge can follow PHP's lookup of an inherited method.
$skip = [T_WHITESPACE => true, T_COMMENT => true, T_DOC_COMMENT => true];
$named = [T_STRING => true, T_NAME_QUALIFIED => true, T_NAME_FULLY_QUALIFIED => true, T_NAME_RELATIVE => true];
$kinds = [T_CLASS => 'class', T_INTERFACE => 'interface', T_TRAIT => 'trait', T_ENUM => 'enum'];

function emit($record) { echo json_encode($record, JSON_UNESCAPED_SLASHES), "\n"; }

// The fully qualified name a class name written in the file stands for.
function resolve_class($written, $namespace, $imports) {
    if ($written === '') return '';
    if ($written[0] === '\\') return substr($written, 1);
    if (strncasecmp($written, 'namespace\\', 10) === 0) return ltrim($namespace . '\\' . substr($written, 10), '\\');
    $parts = explode('\\', $written, 2);
    $first = strtolower($parts[0]);
    if (isset($imports[$first])) return $imports[$first] . (isset($parts[1]) ? '\\' . $parts[1] : '');
    return ltrim($namespace . '\\' . $written, '\\');
}

// The class imports of a `use` statement whose tokens (after `use`, before
// `;`) are given: alias (lower case) => fully qualified name. `use function`
// and `use const` import no class.
function class_imports($tokens) {
    if ($tokens && ($tokens[0][0] === T_FUNCTION || $tokens[0][0] === T_CONST)) return [];
    $found = [];
    $prefix = '';
    $name = '';
    $alias = null;
    $flush = function () use (&$found, &$prefix, &$name, &$alias) {
        if ($name !== '') {
            $whole = ltrim($prefix . $name, '\\');
            $found[strtolower($alias ?? substr($whole, strrpos('\\' . $whole, '\\')))] = $whole;
        }
        $name = '';
        $alias = null;
    };
    $after_as = false;
    foreach ($tokens as [$id, $text]) {
        if ($id === '{') { $prefix = trim($name, '\\') . '\\'; $name = ''; continue; }
        if ($id === T_NS_SEPARATOR) { $name .= '\\'; continue; }
        if ($id === ',' || $id === '}') { $flush(); $after_as = false; continue; }
        if ($id === T_AS) { $after_as = true; continue; }
        if ($after_as) { $alias = $text; continue; }
        $name .= $text;
    }
    $flush();
    return $found;
}

while (($file = fgets(STDIN)) !== false) {
    $file = rtrim($file, "\n");
    try {
        $all = token_get_all(file_get_contents($file), TOKEN_PARSE);
    } catch (Throwable $error) {
        emit(['t' => 'unparsed', 'f' => $file]);
        continue;
    }
    // Significant tokens only, each [id, text, line]; a bare character is [text, text, line].
    $tokens = [];
    $line = 1;
    foreach ($all as $token) {
        if (is_array($token)) {
            $line = $token[2];
            if (!isset($skip[$token[0]])) $tokens[] = $token;
            $line += substr_count($token[1], "\n");
        } else {
            $tokens[] = [$token, $token, $line];
        }
    }
    $depth = 0;
    $statement = null;
    $stack = [];        // open definitions: [kind, name, line, depth of their body, fqn of a class]
    $namespace = '';
    $imports = [];      // alias (lower case) => fully qualified class name
    $classes = [];      // fqn => class record, bases gathered until the file ends
    $pending = null;    // a definition whose body brace has not come yet
    $count = count($tokens);
    for ($i = 0; $i < $count; $i++) {
        [$id, $text, $at] = $tokens[$i];
        $prev = $i > 0 ? $tokens[$i - 1][0] : null;
        // The line the statement holding the token starts on: a fluent
        // chain written over many lines is one call line for a graph.
        if ($id === ';' || $id === '{' || $id === '}') $statement = null;
        else $statement ??= $at;
        if ($id === T_NAMESPACE && ($tokens[$i + 1][0] ?? null) !== T_NS_SEPARATOR) {
            // `namespace A\B;` or `namespace A\B {`: a new namespace, no imports yet.
            $next = $tokens[$i + 1] ?? null;
            $namespace = $next && ($next[0] === T_STRING || $next[0] === T_NAME_QUALIFIED) ? $next[1] : '';
            $imports = [];
            continue;
        }
        if ($id === T_USE && ($tokens[$i + 1][0] ?? null) !== '(') {
            $words = [];
            for ($j = $i + 1; $j < $count && $tokens[$j][0] !== ';'; $j++) $words[] = $tokens[$j];
            $top = end($stack);
            if ($top && $top[4] !== '' && $top[3] === $depth) {
                // A trait used in a class body: its methods are the class's.
                foreach ($words as [$wid, $wtext]) {
                    if (isset($named[$wid])) $classes[$top[4]]['bases'][] = resolve_class($wtext, $namespace, $imports);
                    if ($wid === '{') break;
                }
                continue;
            }
            if (!$top) {
                $imports = class_imports($words) + $imports;
                $i = $j;
            }
            continue;
        }
        if (isset($kinds[$id]) && $prev !== T_DOUBLE_COLON && $prev !== T_NEW
            && isset($tokens[$i + 1]) && $tokens[$i + 1][0] === T_STRING) {
            $pending = [$kinds[$id], $tokens[$i + 1][1], $tokens[$i + 1][2]];
            $fqn = ltrim($namespace . '\\' . $tokens[$i + 1][1], '\\');
            $bases = [];
            $parent = '';
            for ($j = $i + 2; $j < $count && $tokens[$j][0] !== '{'; $j++) {
                if (isset($named[$tokens[$j][0]]) && in_array($tokens[$j - 1][0], [T_EXTENDS, T_IMPLEMENTS, ','], true)) {
                    $bases[] = resolve_class($tokens[$j][1], $namespace, $imports);
                    if ($tokens[$j - 1][0] === T_EXTENDS && $kinds[$id] === 'class') $parent = end($bases);
                }
            }
            $classes[$fqn] = ['t' => 'class', 'f' => $file, 'l' => $tokens[$i + 1][2], 'n' => $tokens[$i + 1][1],
                              'fqn' => $fqn, 'bases' => $bases, 'parent' => $parent];
            $pending[] = $fqn;
            $i++;
            continue;
        }
        // An arrow function has no braces: its calls are the enclosing function's.
        if ($id === T_FUNCTION) {
            $next = $tokens[$i + 1] ?? null;
            if ($next && $next[0] === '&') $next = $tokens[$i + 2] ?? null;
            if ($next && $next[0] === T_STRING) {
                $top = end($stack);
                $kind = $top && $top[0] !== 'function' && $top[0] !== 'method' ? 'method' : 'function';
                $pending = [$kind, $next[1], $next[2], ''];
            } else {
                $pending = ['closure', '', $at, ''];
            }
            continue;
        }
        if ($id === ';' && $pending && ($pending[0] === 'method' || $pending[0] === 'function')) {
            // An abstract or interface method: no body.
            $top = end($stack);
            emit(['t' => 'def', 'f' => $file, 'l' => $pending[2], 'e' => $at, 'n' => $pending[1], 'k' => $pending[0],
                  'scope' => $top ? $top[1] : '', 'cls' => $top ? $top[4] : '']);
            $pending = null;
            continue;
        }
        if ($id === '{' || $id === T_CURLY_OPEN || $id === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
            if ($pending && $id === '{') {
                $stack[] = [$pending[0], $pending[1], $pending[2], $depth, $pending[3]];
                $pending = null;
            }
            continue;
        }
        if ($id === '}') {
            $top = end($stack);
            if ($top && $top[3] === $depth) {
                array_pop($stack);
                if ($top[0] !== 'closure') {
                    $scope = '';
                    $cls = '';
                    foreach ($stack as $open) if ($open[0] !== 'closure') { $scope = $open[1]; $cls = $open[4]; }
                    emit(['t' => 'def', 'f' => $file, 'l' => $top[2], 'e' => $at, 'n' => $top[1], 'k' => $top[0],
                          'scope' => $scope, 'cls' => $cls]);
                }
            }
            $depth--;
            continue;
        }
        // `new A`, `new static` make an object with no parentheses written too.
        $is_new = $prev === T_NEW && (isset($named[$id]) || $id === T_STATIC);
        if (!$is_new && (!isset($named[$id]) || ($tokens[$i + 1][0] ?? null) !== '(')) continue;
        if ($prev === T_FUNCTION || $prev === T_CONST || $prev === '&' && ($tokens[$i - 2][0] ?? null) === T_FUNCTION) continue;
        $recv = 'none';
        $made_fqn = null;
        $cls = '';
        foreach ($stack as $open) if ($open[4] !== '') $cls = $open[4];
        $name = $text;
        if ($id !== T_STRING) $name = substr($text, strrpos($text, '\\') + 1);
        if ($prev === T_OBJECT_OPERATOR || $prev === T_NULLSAFE_OBJECT_OPERATOR) {
            $before = $tokens[$i - 2] ?? null;
            $recv = $before && $before[0] === T_VARIABLE && $before[1] === '$this' ? 'self' : 'other';
        } elseif ($prev === T_DOUBLE_COLON) {
            $before = $tokens[$i - 2] ?? null;
            $word = $before ? strtolower($before[1]) : '';
            if ($word === 'self' || $word === 'static') $recv = 'self';
            elseif ($word === 'parent') $recv = ($parent = $classes[$cls]['parent'] ?? '') !== '' ? 'const:' . $parent : 'other';
            elseif ($before && isset($named[$before[0]])) $recv = 'const:' . resolve_class($before[1], $namespace, $imports);
            else $recv = 'other';
        } elseif ($prev === T_NEW) {
            $recv = 'new';
            $word = strtolower($text);
            $made = $word === 'self' || $word === 'static' ? $cls :
                ($word === 'parent' ? ($classes[$cls]['parent'] ?? '') : resolve_class($text, $namespace, $imports));
            if ($made === '') continue;
            $name = substr($made, strrpos('\\' . $made, '\\'));
            $made_fqn = $made;
        } elseif (in_array(strtolower($text), ['self', 'static', 'parent'], true)) {
            continue;
        }
        $in = 0;
        for ($j = count($stack) - 1; $j >= 0; $j--) {
            if ($stack[$j][0] === 'function' || $stack[$j][0] === 'method') { $in = $stack[$j][2]; break; }
            if ($stack[$j][0] !== 'closure') break;
        }
        $site = ['t' => 'call', 'f' => $file, 'l' => $at, 'n' => $name, 'recv' => $recv, 'in' => $in, 'cls' => $cls,
                 'from' => $statement];
        if ($made_fqn !== null) $site['made'] = $made_fqn;
        emit($site);
    }
    foreach ($classes as $class) emit($class);
}
