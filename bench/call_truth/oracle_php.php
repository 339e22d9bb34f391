<?php
// PHP's own tokenizer (token_get_all) on each file named on stdin, one JSON
// object a line: every named function, method, class, interface, trait and
// enum, and every call site written with a name: f(), $x->m(), $x?->m(),
// A::m(), new A(). The shape is that of oracle_ruby.rb:
//   {"t":"def","f":FILE,"l":LINE,"e":END,"n":NAME,"k":KIND,"scope":CLASS}
//   {"t":"call","f":FILE,"l":LINE,"n":NAME,"recv":"none|self|const:A|other","in":DEF_LINE}
// "in" is the line of the innermost named function or method holding the
// call (a closure's calls count for the function around it; 0: file or class
// body). A call through a variable ($f(), $x->$m()) names nothing and is left
// out; `self::`, `static::` and `$this->` are "self", `parent::` is "other".
$skip = [T_WHITESPACE => true, T_COMMENT => true, T_DOC_COMMENT => true];
$named = [T_STRING => true, T_NAME_QUALIFIED => true, T_NAME_FULLY_QUALIFIED => true, T_NAME_RELATIVE => true];
$kinds = [T_CLASS => 'class', T_INTERFACE => 'interface', T_TRAIT => 'trait', T_ENUM => 'enum'];

function emit($record) { echo json_encode($record, JSON_UNESCAPED_SLASHES), "\n"; }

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
    $stack = [];        // open definitions: [kind, name, line, depth of their body, record]
    $pending = null;    // a definition whose body brace has not come yet
    $count = count($tokens);
    for ($i = 0; $i < $count; $i++) {
        [$id, $text, $at] = $tokens[$i];
        $prev = $i > 0 ? $tokens[$i - 1][0] : null;
        if (isset($kinds[$id]) && $prev !== T_DOUBLE_COLON && $prev !== T_NEW
            && isset($tokens[$i + 1]) && $tokens[$i + 1][0] === T_STRING) {
            $pending = [$kinds[$id], $tokens[$i + 1][1], $tokens[$i + 1][2]];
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
                $pending = [$kind, $next[1], $next[2]];
            } else {
                $pending = ['closure', '', $at];
            }
            continue;
        }
        if ($id === ';' && $pending && ($pending[0] === 'method' || $pending[0] === 'function')) {
            // An abstract or interface method: no body.
            $scope = ($top = end($stack)) ? $top[1] : '';
            emit(['t' => 'def', 'f' => $file, 'l' => $pending[2], 'e' => $at, 'n' => $pending[1], 'k' => $pending[0],
                  'scope' => $scope]);
            $pending = null;
            continue;
        }
        if ($id === '{' || $id === T_CURLY_OPEN || $id === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
            if ($pending && $id === '{') {
                $stack[] = [$pending[0], $pending[1], $pending[2], $depth];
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
                    foreach ($stack as $open) if ($open[0] !== 'closure') $scope = $open[1];
                    emit(['t' => 'def', 'f' => $file, 'l' => $top[2], 'e' => $at, 'n' => $top[1], 'k' => $top[0],
                          'scope' => $scope]);
                }
            }
            $depth--;
            continue;
        }
        if (!isset($named[$id]) || ($tokens[$i + 1][0] ?? null) !== '(') continue;
        if ($prev === T_FUNCTION || $prev === T_CONST || $prev === '&' && ($tokens[$i - 2][0] ?? null) === T_FUNCTION) continue;
        $recv = 'none';
        if ($prev === T_OBJECT_OPERATOR || $prev === T_NULLSAFE_OBJECT_OPERATOR) {
            $before = $tokens[$i - 2] ?? null;
            $recv = $before && $before[0] === T_VARIABLE && $before[1] === '$this' ? 'self' : 'other';
        } elseif ($prev === T_DOUBLE_COLON) {
            $before = $tokens[$i - 2] ?? null;
            $word = $before ? strtolower($before[1]) : '';
            if ($word === 'self' || $word === 'static') $recv = 'self';
            elseif ($before && isset($named[$before[0]]) && $word !== 'parent') $recv = 'const:' . ltrim($before[1], '\\');
            else $recv = 'other';
        } elseif ($prev === T_NEW) {
            $recv = 'new';
        } elseif (in_array(strtolower($text), ['self', 'static', 'parent'], true)) {
            continue;
        }
        $in = 0;
        for ($j = count($stack) - 1; $j >= 0; $j--) {
            if ($stack[$j][0] === 'function' || $stack[$j][0] === 'method') { $in = $stack[$j][2]; break; }
            if ($stack[$j][0] !== 'closure') break;
        }
        $name = $text;
        if (isset($named[$id]) && $id !== T_STRING) $name = substr($text, strrpos($text, '\\') + 1);
        emit(['t' => 'call', 'f' => $file, 'l' => $at, 'n' => $name, 'recv' => $recv, 'in' => $in]);
    }
}
