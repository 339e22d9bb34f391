-- What GHC's typechecker says every name of a module refers to, read from
-- the `.hie` files `ghc -fwrite-ide-info` writes (GHC 9.0's API): one line
-- a use of a value-level name,
--
--   use <TAB> file <TAB> line <TAB> name <TAB> head <TAB> defined file <TAB> defined line
--
-- `head` is 1 where the name is what an application applies (`f x`, `x
-- `f` y`, the operator of `a <> b`), else 0; the defined place is empty
-- for a name of another package (base, containers). And one line a
-- definition GHC binds at a module's top level or in a class or instance:
--
--   def <TAB> file <TAB> line <TAB> name
--
-- Run as `runghc -package ghc oracle_hie.hs FILE.hie...`.
import Control.Monad (forM_, when)
import Data.IORef
import qualified Data.Map as M
import qualified Data.Set as S
import System.Environment (getArgs)

import GHC.Data.FastString (unpackFS)
import GHC.Iface.Env (NameCacheUpdater (..))
import GHC.Iface.Ext.Binary (HieFileResult (..), readHieFile)
import GHC.Iface.Ext.Types
import GHC.Types.Name
import GHC.Types.Name.Cache (initNameCache)
import GHC.Types.SrcLoc
import GHC.Types.Unique.Supply (mkSplitUniqSupply)

main :: IO ()
main = do
  files <- getArgs
  supply <- mkSplitUniqSupply 'z'
  cache <- newIORef (initNameCache supply [])
  let updater = NCU (\f -> atomicModifyIORef' cache f)
  forM_ files $ \file -> do
    result <- readHieFile updater file
    let hie = hie_file_result result
    forM_ (M.elems (getAsts (hie_asts hie))) (walk (hie_hs_file hie) False)

-- Whether a node is an application or an operator's (`HsApp`, `OpApp`),
-- and so which child is the function applied.
annotations :: HieAST a -> S.Set (String, String)
annotations node =
  S.fromList [(unpackFS c, unpackFS t) | info <- M.elems (getSourcedNodeInfo (sourcedNodeInfo node)),
                                        (c, t) <- S.toList (nodeAnnotations info)]

walk :: FilePath -> Bool -> HieAST a -> IO ()
walk file isHead node = do
  let line = srcSpanStartLine (nodeSpan node)
  forM_ (M.elems (getSourcedNodeInfo (sourcedNodeInfo node))) $ \info ->
    forM_ (M.toList (nodeIdentifiers info)) $ \(ident, details) ->
      case ident of
        Right name | isValName name || isVarName name -> do
          let contexts = S.toList (identInfo details)
          when (Use `elem` contexts) $ do
            let (definedFile, definedLine) = case nameSrcSpan name of
                  RealSrcSpan s _ -> (unpackFS (srcSpanFile s), show (srcSpanStartLine s))
                  _ -> ("", "")
            putStrLn $ concat ["use\t", file, "\t", show line, "\t", occNameString (nameOccName name), "\t",
                               if isHead then "1" else "0", "\t", definedFile, "\t", definedLine]
          when (any topBind contexts) $
            putStrLn $ concat ["def\t", file, "\t", show line, "\t", occNameString (nameOccName name)]
        _ -> return ()
  let own = annotations node
      children = nodeChildren node
      applied
        | ("HsApp", "HsExpr") `S.member` own = take 1 children
        | ("OpApp", "HsExpr") `S.member` own = take 1 (drop 1 children)
        | otherwise = []
      headOf child = isHead' child
      isHead' child = any (\c -> nodeSpan c == nodeSpan child) applied
  forM_ children $ \child -> walk file (headOf child || (isHead && isWrapper own)) child
  where
    -- (A head written in parentheses or with type arguments is still the head.)
    isWrapper own = any (`S.member` own) [("HsPar", "HsExpr"), ("HsAppType", "HsExpr"), ("HsWrap", "HsExpr")]

topBind :: ContextInfo -> Bool
topBind (ValBind RegularBind ModuleScope _) = True
topBind (ValBind InstanceBind _ _) = True
topBind (ClassTyDecl _) = True
topBind _ = False
