<?php
// The definitions of PHP files as PHP's own parser reads them (the php-ast
// extension, Debian's php8.2-ast): named functions, classes, interfaces,
// traits and enums, and methods, with the line of the declaration and the
// innermost class-like or function holding it. Closures have no name.
//
//     php oracle_php.php ROOT FILE... > one JSON object a line

const KINDS = [ast\flags\CLASS_INTERFACE => "interface", ast\flags\CLASS_TRAIT => "trait"];

function class_kind(ast\Node $node): string {
    foreach (KINDS as $flag => $kind) if ($node->flags & $flag) return $kind;
    if (defined('ast\flags\CLASS_ENUM') && ($node->flags & ast\flags\CLASS_ENUM)) return "enum";
    return "class";
}

function walk($node, string $file, array $scopes): void {
    if (!$node instanceof ast\Node) {
        if (is_array($node)) foreach ($node as $child) walk($child, $file, $scopes);
        return;
    }
    $entry = null;
    if ($node->kind === ast\AST_CLASS && isset($node->children['name'])) {
        $entry = [$node->children['name'], class_kind($node)];
    } elseif ($node->kind === ast\AST_FUNC_DECL) {
        $entry = [$node->children['name'], "function"];
    } elseif ($node->kind === ast\AST_METHOD) {
        $entry = [$node->children['name'], "method"];
    }
    if ($entry !== null) {
        $outer = end($scopes);
        echo json_encode(["file" => $file, "name" => $entry[0], "kind" => $entry[1], "line" => $node->lineno,
                          "scope" => $outer ? $outer[0] : "", "scope_kind" => $outer ? $outer[1] : ""]), "\n";
        $scopes[] = $entry;
    }
    foreach ($node->children as $child) walk($child, $file, $scopes);
}

$root = $argv[1];
foreach (array_slice($argv, 2) as $relative) {
    try {
        $tree = ast\parse_file($root . "/" . $relative, 90);
    } catch (Throwable $error) {
        fwrite(STDERR, "$relative: {$error->getMessage()}\n");
        continue;
    }
    walk($tree, "./" . $relative, []);
}
