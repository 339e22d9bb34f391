#!/usr/bin/python3
"""The serving process's peak memory during a fresh start-up index.

Starts `cvn mcp` on PROJECT with an empty cache root of its own (and no
daemon, so the serving process is the launcher's child), sends calls while
the start-up index runs, as a client would, and samples the serving
process's memory every 0.2 s until the index is done and the calls after it
have answered.

  startup_peak.py PROJECT [--calls mixed|nav|get|none] [--cvn PATH] [--name N] [--first-call-after S]
                  [--first-call-at-stage linking|PCT] [--after-minutes M] [--keep-cache DIR]
                  [--burst-files N [--burst-from FOLDER]] [--marks S,S,...]

--calls mixed: `code_get` every 10 s plus `code_callers` and `code_search`;
nav: every navigation tool that answers from the part written (`code_get`,
`code_signature`, `code_search`, `code_callers`, `code_callees`, the
callees asked of --callee-of) and a listing tool (`code_files`), which
answers with the progress text alone until the index is done;
get: `code_get` alone; none: no lookup until the index is done (a
`code_hotspots` every 10 s, which answers with the progress text alone).
--first-call-after S: the session's first lookup comes S seconds after the
start (a client that connects and asks late, e.g. during the linking)
instead of at once.
--first-call-at-stage linking|PCT: the first lookup waits until the index
is linking (or has written PCT % of the files), as told by a `code_hotspots`
every 2 s, which answers with the progress text alone and makes no copy:
the linking's start moves by a minute with the machine's load.
--marks S,S,...: a round of calls starts at each of these seconds into
the run (default 30,120,300) while the index runs, and the answers of those
rounds are printed apart: each call's latency and the progress its answer
gives (files done of files, or the linking), for the target that every
call during the start-up index answers within 5 s from the part written,
saying how far the index is.
--after-minutes M: the rounds of calls go on M minutes after the index,
with `code_hotspots` and a slow `code_files`, which read the whole graph,
for the server's peak over a session rather than the index alone.
--burst-files N: once the index is seen done, N C files of --burst-from
(default drivers) are copied into a folder of their own in PROJECT
(startup_peak_burst, removed after the run), each with a line added: files
for the watcher to take in while the hand-over's copies are built, as after
an edit burst or a branch switch. Best with --after-minutes.
The session's token limits are set out of reach (unless the environment
sets them): a session past its limit checkpoints by opening a git worktree,
of the whole tree here.
Prints the peak (VmHWM) with the anonymous and file-backed parts of the
sample nearest to it, the index time and each call's latency; for the index
and the session after it, the anonymous memory at the largest VmRSS split
into the allocator's arenas (small blocks: parse trees, rows waiting to be
written, resolver tables) and the blocks it maps one by one (the node list,
the listing tables, the call graph), read from /proc/PID/smaps once a
second, with each one's median; --trace FILE writes every sample (and the
server's log beside it).

On the Linux 6.1 tree (56k files, 10.3M nodes, 12.7M edges; --calls nav,
one run, a shared machine at load 31-51, the index done at 701 s): every
call answered within 4.01 s (the slowest: a bounded lookup during the
hand-over, just after the index), most within 0.2 s; peak VmHWM 3.84 GiB,
in two places: 3.82 GiB during the linking (at 526 s) and 3.84 GiB while
the copies are built from the whole graph at the hand-over (707 s); the
run two rounds before peaked at 3.49-3.50 GiB.

Taken again (10.45M nodes, 13.63M edges; --calls nav --after-minutes 5,
two runs one after the other, load 4-32 and 4-13, the index done at
311-315 s): every call during the index answered within 3.06 s, the
slowest the session's first (3.05-3.06 s at 0 % of the files), all others
within 0.12 s; at the hand-over, just after the index, a lookup took up to
3.68 s and `code_files` 4.0 s (the hand-over's wait, then its progress
text). Peak VmHWM 3.99 and 3.85 GiB (4.28 and 4.13 GB), again in two
places: 3.79-3.81 GiB at the end of the linking (222-240 s) and 3.85-3.99
GiB while the copies are built from the whole graph (324-337 s), about
0.5 GiB over the 3.36-3.48 GiB the server holds after it, flat over the
5 minutes of calls, which add nothing to the peak.

With the copies' rows held once while they are read (each piece taken in
by chunks that are handed back as the rows are laid out, the freed pages
given back between one copy and the next, an endpoint per node left
implicit in the tables, a fuller table of node ids), one run of the build
before (--after-minutes 2, load 56 at the start, 36 at the end) and one
after (--after-minutes 5, load 19 and 11): the peak at the hand-over went
from 3.92 GiB (4.01 GiB of VmRSS while the call graph was built, after
the node list, its lookups and the tables) to 3.35 GiB, and the server
holds 3.29 GiB after it, flat over the 5 minutes of calls, against
3.08-3.59 GiB. The run's peak is now the linking's: 3.64 GiB at 220 s
(3.76 GiB in the run before). The index was done at 294 s; the
session's first call took 3.06 s at 0 % of the files, every other call
during the index 0.11 s or less; at the hand-over `code_get` and
`code_files` waited 4.0 s (the hand-over's wait), the first full
`code_files` took 3.63 s, and every call after it 0.28 s or less.

The linking's peak is the whole-graph call resolution's, at the end of its
first round: 3.25M recorded calls (about 1 GB held), the resolver's nodes
and memos (736k nodes, 1.2M plain matches: 1.2 GB) and the 2.06M links
written so far. With the callers handed from the scan to the resolver
rather than copied, the first reads' lists of names and callers freed once
read, and the links written keyed by views of ids held once, one run of
the build before (--after-minutes 1, load 20 at the start, 30 at the end)
and one after (--after-minutes 1, load 37 at the start, 60 during the
parse, 10 at the end): the peak up to the index's end went from 3.66 GiB
to 3.09 GiB, and the run's peak is the hand-over's again, 3.31 GiB (the
largest VmRSS after the index 3.48 GiB before). The same 2,056,770 call
links; the index was done at 381 s and 420 s, the part after the files
(linking and the passes after it, as the calls saw it) about 170 s and
160 s; the session's first call took 3.1 s at 0 % of the files, every
other call during the index 0.18 s or less.

Three more runs of that build, the watcher's embedding pass no longer
listing every symbol before it finds its provider unreachable (load 12-36,
34-11 and 5-10, the index done at 312, 300 and 310 s): the linking's peak
3.08-3.27 GiB of VmHWM (3.09 GiB of RssAnon at most), the largest VmRSS
after the index 2.85-2.94 GiB, the first call 3.1 s, every other call
during the index 0.07 s or less. But one of the three peaked at 4.55 GiB
(4.77 GB) at the hand-over: RssAnon rose from 1.02 to 4.52 GiB over the
26 s after the index while the copies were built and the watcher's first
check of every file ran beside them (22 s in that run, 8-12 s in the
others), and 1.44 GiB went at once at 308 s. The other two runs' hand-over
stayed under 2.9 GiB; what held the 1.44 GiB is not known yet.

Taken again on a hard-linked copy of the tree (its Debian .gitignore's last
rule, "/*", dropped: it ignores every folder), its state folder (.cvn)
removed before each run, so that each is a first start on a tree never
indexed; --calls nav, one server at a time, the builds before and after
alternating, both with the same memory probe (not kept). A tree whose
structure file listed none of its files (left while that rule ignored
everything, or by a watcher killed part-way) peaked at 7.34 GiB: the
watcher's first check queued all 56,121 files again right after the index,
and calls at the hand-over read the whole node list themselves beside the
copies being built (1.3 GiB each). The build after rescans such a structure
file before a first index, and builds the hand-over's copies only once the
start-up index's follower has ended (a read of its own under way as the gate
opens given up, its copies let go of first). Three runs of the build before
(load 34-18, 15-10, and 13-14 with the overlap forced, below) and four of the
build after (19-13, 10-17, and 14-15, 17-10 forced): peak VmHWM 3.27-3.29 GiB
before and 3.23-3.34 GiB after, in the linking each time (231-361 s); the
largest VmRSS after the index 2.78-2.94 GiB before and 2.81-2.89 GiB after.
The index was done at 362-615 s; the first call took 3.02-3.1 s, every other
call during the index 3.37 s or less (most under 1 s); at the hand-over calls
answered within 4.44 s with its note, the first full answers within 4.31 s.
The forced runs hold the follower's call-graph read of the linking at its
millionth row until the gate opens, so that it is under way at the hand-over:
before, it went on for 15 s beside the hand-over's node list and lookups
(2.78 GiB); after, it was given up at the gate and the hand-over waited 12 s
and 6 s for the follower to end (2.89 and 2.81 GiB). The 4.55 GiB of the
round before did not come back in any run.

The linking's peak had risen by a quarter GiB since C FILE nodes carry the
names their file defines as macros (and its configuration stand-ins): the
resolver listed, for each file of each C caller's closure, every one of its
lower-case macro names (about 900k on the whole tree) with a copy of the
file's path, and kept the node's text besides. It now lists only the names
the run's calls ask about, each file once. Same tree and way, load 5-32,
the build before that change 3.33 GiB (one run, the linking at 220 s),
main 3.51 and 3.52 GiB (320 and 250 s; the lead's quiet-machine runs
3.65-3.67), the build after 3.40 and 3.34 GiB (300 and 240 s, the index
done at 512 and 360 s), the largest VmRSS after the index 2.84-2.92 GiB;
main and the build after hold the same 1,859,322 call links (source,
target, line) and the same nodes and edges by relation. On
a 9,067-file subtree of the heaviest macro headers (include, arch/x86,
drivers/gpu/drm/amd): 0.60 GiB before, 0.74-0.78 GiB on main and a build
between (five runs), 0.61-0.65 GiB after (five runs), with the same
61,551 call links.

--burst-files 2000 --after-minutes 3 (the burst written within 4 s of the
index seen done): main peaked at 8.79 GiB (777 s; index done at 630 s).
With the hand-over's build and the read ahead's rebuilds marked as under
way, fresh index or not, so that no call reads a whole node list beside
them: 7.07 GiB (524 s; index done at 440 s). What is left is not the calls'
lists: after the burst the server holds about 5 GiB (the patched list over
its base, the tables' own flattened list and their edges, the call graph),
the listing tools rebuild their tables whole on the call's path after each
write (code_hotspots and the slow code_files 8-13 s each while the watcher
takes the files in, +1-1.5 GiB), and the read ahead's whole rebuild reads
a new list beside the old copies (+1.9 GiB at the peak).

The next round, the same way (--burst-files 2000 --after-minutes 3, load
6-69 over the runs), with a probe of the allocator's counts every second
(mallinfo2, not kept): main at fd599468 peaked at 6.50 GiB (index done at
560 s; the peak at 746 s, a call graph built whole on a code_callers call
of 31 s) and, with the probe, 7.06 GiB (index done at 520 s). After the
burst the heap held 0.7-0.95 GB of small blocks and 1.74 GB of mapped
blocks at rest, 3.2-3.7 GB of mapped blocks while the tables held a flat
copy of the patched list and its edges beside the snapshot's, and 2.1-3.0
GB of free space in the arenas, a good part of it still resident. Four
holders, each mended in turn: the tables read a whole node list of their
own from the store whenever a write landed between their reading of the
generations and the list's load (at most listing calls of the burst);
the tables and the read ahead's rebuild each laid out their own flat copy
of the same patched list; a call graph built whole, and the whole read of
a list past patching, kept the copies they replace (the list, its call
graph, stale tables) until the end; and freed copies stayed counted as
free arena space. One patched list is now laid out once for as long as
someone holds it; the tables take a list read since their generation;
the old call graph and stale tables go before a call graph is built whole
(the callers answer from the store meanwhile), the old list, its call
graph and stale tables before a whole read of the list (which holds every
reader out until it is in place); malloc_trim after each rebuild. With
the first two: 5.84 GiB (index done at 580 s; the peak a tables' whole
read); with the tables' list too and the whole call graph's let-go: 5.57
GiB (index done at 944 s, load 46-69); with the trims too: 6.42 GiB
(index done at 400 s; the peak at 541 s, the read ahead's whole read of a
list patched with 483 files and more, beside the old copies); with the
whole read's let-go too: 5.30 and 5.38 GiB (two
runs, index done at 410 and 333 s; the old copies went at the whole read, RSS 5.2 -> 2.9 GiB, and the
trims bring it to 3.2-3.6 GiB between tables' rebuilds; the peak is the
level the tables' rebuilds reach during the burst, 5.0-5.3 GiB). The answers of eleven calls (code_get,
callers, callees, search, hotspots, summary, slow code_files of a folder
and of the burst's) after a burst of 700 files on a 5,494-file subtree
(fs, kernel, lib, include/linux) once settled: the same on main and on
the last build. Left: at rest after the burst the tables still hold a
flat copy of the patched list of their own beside the snapshot's list
and its base (1.6-1.9 GB of mapped blocks with their edges) until the
next rebase of the copies; tables over the patched list itself would end
that.

The round after, the same way (load 4-42 over the runs; the burst's files
are taken in at 2-20 a second, 180-430 of them by the end), with the
allocator probe on main and on the first build: main at 0e19a7f5 peaked
at 5.27 GiB (index done at 923 s; the peak at 1067 s). Its peak, and that
of most runs after, was a call graph built whole during the burst (a
write the journal cannot name between the list's patch and the call
graph's): RSS rose by 1.5-2 GiB in 20 s while the patched list was laid
out (or a whole list read again) and the call graph built over it, with
the patched list and its base still held beside them, and fell back to
3.1-3.3 GiB once the new copies were in place. At rest the probe showed
3.3-3.5 GB of mapped blocks on main, 2.0 GB once the listing tables read
the patched list through a view in dump order (indexes only) instead of
a flat copy of their own. With that view: 3.78 GiB (index done at 1036
s, no whole build in that run's burst) and 5.40 GiB (754 s; a whole build
at 876 s). With the whole build's list put in place of the snapshot's
before the edges are read: 5.33 GiB (420 s): the list was patched again
every few seconds while it was laid out, and the build replaced only the
list it started from. Put in place over any list patched meanwhile, at
the generations the build started from: 5.63 GiB (420 s, three whole
builds; the list had moved on while it was loaded, and the build read a
whole list of its own from the store beside it). Put in place in that
case too: 4.61 and 4.77 GiB (index done at 320 and 344 s): RSS
falls to 3.2-3.4 GiB as soon as the new list is in place, and what is
left is the read of that whole list beside the one it replaces (+1.2 GiB
for 1-2 s, at 343 and 384 s), then the call graph over it. The answers of the
eleven calls after a burst of 200 and of 700 files on the 5,494-file
subtree, once settled: the same on main and on each build. `cvn export`
and `cvn diagrams --no-upload` on the whole store (/usr/bin/time -v):
main 2.09 GB and 23.0 s (a 6.41 GB file), 2.10 GB and 9.4 s; the branch
2.10 GB and 17.7 s, 2.09 GB and 5.5 s.

The round after, the same way (load 10-36 over the runs; the burst taken
in at 1-3 files a second, 126-480 of them within the minutes after), with
the allocator probe; --after-minutes 3, and 6 for the later runs: main at
410a2d1f peaked at 5.04 GiB (index done at 664 s; the peak at 772 s, 20 s
of the read ahead's rebase at 325 patched files, which laid the list out
and built its call graph beside the patched list, its base and both old
call graphs: mapped blocks 1.86 -> 3.57 GB) and 4.83 GiB (430 s; at 751 s,
two whole call graph builds reading a whole list beside the patched one
and its base, RSS 3.40 -> 4.70 GB for 5 s). With the whole build reading
the list again only once the list it replaces is let go of (the read
under the snapshot's lock): 5.42 GiB (530 s; 10 s into a whole build): a
listing call that had taken the patched list before the read kept its new
tables over it (and the base) beside the new list until the next listing
call. With those tables answering their call alone, and the rebase
putting the layout in place and letting go of the patched copies before
it reads the edges: 3.89 GiB (833 s at load 35: 126 files taken in, no
rebase nor whole build) and 4.10 GiB (553 s; a rebase at 326 files and a
whole build in the burst); with stale tables let go of before the
rebase's layout too: 4.60 GiB (482 s; two whole builds, then a rebase at
401 files from a higher level, 4.0 GB of RSS, while code_hotspots and
code_callers took 10-13 s). A whole build now goes 3.56 -> 1.90 GB of RSS
as the old copies go, 2.70 GB through the read, 3.26-3.52 GB through the
call graph: no longer a peak. What is left is the rebase's layout beside
the patched list and its base: +1.3-1.4 GB of RSS for 4-5 s (2.83 -> 4.15
and 3.27 -> 4.66 GB), then 2.75-3.80 GB through its call graph. The fresh
road peaked at 3.34-3.45 GiB (main 3.29-3.35). --marks: a round at 30 s,
2 and 5 minutes into the start-up index (the three runs of the last two
builds): every call answered within 3.59 s (code_callers, bounded at 4 s;
the others within 0.07 s) with the running note and the files done of the
files; every call during the index within 4.05 s. The answers of the
eleven calls after a burst of 200 and of 700 files on the 5,494-file
subtree (the 700 past a rebase), once settled: the same on main and on
the build before the last.

The round after, the same way (--after-minutes 6, 3 for the last run,
load 4-44 over the runs; the burst taken in at 0.3-1.5 files a second),
with the allocator
probe but on main's first run: main at e02a447e peaked at 4.43 GiB (index
done at 611 s; the peak at 916 s, not the rebase, which came at 346
files from a lower level, but the same layout on the other road: a whole
read past patching let every copy go, RSS 3.77 -> 1.29 GB, the list was
read and patched with 13 files, and the read ahead's whole call graph
build laid that patched list out beside it and its base, 2.9 -> 4.49 GB
in 8 s) and 3.69 GiB (942 s; no rebase and no such build within the
run: 219 files taken in). With the rebase and a whole call graph build
over a patched list both reading the list from the store once the
patched list, its base and the tables over them are let go of (3-7 s a
read on the tree, the symbol tools answering from the store meanwhile):
3.91 GiB (1111 s, load 36-44; no rebase, 451 files taken in), 4.12 GiB
(670 s; a rebase at 289 files went 3.57 -> 1.64 GB as the patched copies
went, 3.10 GB through the read, 2.9-3.56 GB through its call graph, no
rise over the level before it) and 3.86 GiB (563 s, load 26-9; no
rebase, but the road of main's 4.43: a whole read past patching at 503
files, the list patched with 22, and the whole build over it read the
list again, 2.95 -> 1.51 GB as the patched copies went, 2.90 GB through
the read, 3.25-3.62 GB through the call graph). What is left is the level
itself: after the burst RSS stands 0.7-1.1 GB above the heap's blocks in
use and mapped (median 0.74-0.84 GB, up to 2 GB), free arena memory
that builds up while calls patch the list and the call graph every few
seconds and goes at the next whole read's trim; the 4.12 GiB was such a
plateau (RSS 4.0-4.1 GB for a minute with 0.95 GB in use and 2.04 GB
mapped), and one malloc_trim(0) there gave 0.65 GB back at once. The
fresh road peaked at 3.34-3.42 GiB (main 3.30-3.31); --marks: every call
answered within 4.0 s (code_callers, bounded), the others within 0.14 s.
The eleven calls after a burst of 300 (both through a rebase), 400 and
700 files on a 5,783-file subtree (fs, kernel, lib, include/linux), once
the watcher's idle relinking had run and three rounds agreed: the same on
main and on the build after.
The round after, the same way (--after-minutes 6, 3 for the later runs,
load 6-35 over the runs; up to 285-493 files patched in), with the
allocator probe and a log of each give-back's time: main at d1fa312f
peaked at 3.61 GiB (index done at 671 s; two rebases, at 296 and 435
files). Its level after the burst was the plateau of the round before:
RSS rose from 3.12 to 3.58 GB over a minute with the heap's blocks in
use (0.78 GB) and mapped (1.88 GB) flat, RSS 0.64 GB above them at the
median (p90 0.93). With the freed memory given back a moment after each
patch of the list or the call graph, on a thread of its own (39-65 such
give-backs a run, 80-110 ms each at the median and 0.5 s at most,
0.06-0.13 GB back at the median and up to 0.5 GB): 3.88, 3.56 and 3.56
GiB (index done at 860, 553 and 550 s; no rebase, two to four whole call
graph builds). RSS still stood 0.46-0.63 GB above in use and mapped at
the median: the free space came back within seconds. Each of these runs'
peaks came during a listing tables' whole rebuild on a call's path after
a write (code_hotspots, the slow code_files: 7-18 s each), whose edges
are read into chunks mapped outside the allocator (+0.5-0.7 GB for the
read), on top of what the arenas keep between give-backs: freed blocks
under 32 MiB, for glibc raises its mapping threshold to the size of each
mapped block freed, up to 32 MiB. With that threshold fixed at 1 MiB
(through the glibc tunable first, then set by the program at its start):
3.26, 3.39 and 3.37 GiB (index done at 572, 433 and 470 s; the peaks the
linking's at 390 s, one at 488 s just after the index, and one at 645 s
after a rebase at 478 files; the largest RSS after the burst 3.07, 3.44
and 3.36 GB), RSS 0.18-0.21 GB above in use and mapped at the median
(p90 0.32-0.39), no slower index nor calls. The fresh road peaked at
3.24-3.48 GiB (main 3.38); --marks: every call within 2.2 s with the
running note, every call during the index within 4.02 s (the first,
code_get, 3.04-3.08 s). The eleven calls after a burst of 300 (through a
rebase) and 700 files on the 5,783-file subtree (fs, kernel, lib,
include/linux), once settled: the same on main and on both builds.
Taken again (--burst-files 2000 --after-minutes 3, --keep-cache, the
tree's state folder removed before each run, one store at a time): main
at 4e5ea8ed peaked at 3.32 GiB (index done at 1123 s, load 22-30; the peak
115 s after the burst), the build that takes files written during a
restart's change check in before its end 3.56 GiB (480 s, load 9-28; 74 s
after the burst); a first index's road is the same in both.

The answers after the index are told apart by what they gave (full, the
tables as they stood with the note of the files still being taken in,
pending, loading, or the error). --burst-files 2000 --after-minutes 4, one
run per build, fresh index each (load 20-35 before, 10-16 after): main's
code_hotspots took up to 14.49 s and code_files up to 21.92 s (the fast
listing 2.0-11.05 s) after the burst, peak 4.89 GiB; with the listing
tables built beside the calls every call answered within 3.01 s
(code_hotspots 8 full, 10 as they stood, 6 pending of 24), peak 3.98 GiB
in the relinking after the burst.

The round after, the same way (--burst-files 2000 --after-minutes 3,
--keep-cache, the state folder removed before each run, load 6-36 over
the runs), with a probe of the allocator's counts every second (mallinfo2,
not kept) and gdb's stacks at three new highs of one run: main at bfa8965a
peaked at 3.94 and 3.90 GiB (index done at 230 and 370 s), 70-80 s after
the burst, while 24-29k due callers were relinked. RSS went up and down
by 0.6 GiB every 3-4 s there, over a level of 3.2 GiB: the listing
tables' rebuild (code_hotspots and the slow code_files ask for it after
each write), which built an index of its own over the 11.8M node ids
(268 MB of slots) and zero-filled its 184 MB edge array while the edges
were still held in the chunks they were read into, beside the tables it
replaces. The allocator kept little: RSS stood 0.25 GB above the blocks in
use and mapped at rest (0.3 GB at the median during the relinking), so
the arenas' free space was not the peak. With the edge ends found by a
search of the sorted node ids and the edges copied into memory not zeroed
first: 3.49 GiB (221 s). Two more roads came up in the runs of the
builds after, each 1.8-1.9 GB over the level for 2-4 s: 4.76 GiB, the
tables' rebuild and a call graph built whole reading side by side (the
rebuild waited only for a build under way when it began); 4.87 GiB, the
tables' rebuild reading a list past patching whole while it held the
tables it replaces, and so the old list and its base. With the whole
builds and whole reads of the list waiting for the tables' edge read to
end, and the rebuild holding no old tables while it takes its list, three
runs (load 11-27, 7-25 and 8-16): 3.40, 3.43 and 3.60 GiB
(index done at 350, 300 and 290 s), each peak a tables' rebuild
during the burst's relinking, 0.25 GiB over the level (the 3.60 beside a
relinking of 57,607 due callers, whose 447k recorded calls are read at
once: 0.13 GB more of small blocks); up to the index's end 3.20-3.27 GiB.
The rebuild took 1.7-5.7 s (median 2-4 s; 13-20 a run); every call after
the burst answered within 3.16 s, every call during the index within
4.00 s, as on main. A restart of the final build on the tree after the
last run: the first code_callers kfree 1.50 s after start with the kept
copy file, 1.00 s without.

The round after, the same way (load 5-35 over the runs), with the
allocator probe: main at 41d77f3a peaked at 3.49, 3.39 and 3.38 GiB
(index done at 302, 330 and 282 s). The 3.49 was two rebuilds of the
listing tables side by side: the tables' thread and the read ahead each
rebuild them, and the second read every edge while the first still held
its new tables beside the old ones (three sets of edges and views, RSS
+0.6 GB for 2 s); the 3.39 the rebase laying out the copies over 460
patched files; the 3.38 the hand-over. With the due callers' recorded
calls read a stretch ahead of the relinking's groups (8,000 callers at a
time; runs of 34,536 and 30,817 callers read 300k and 269k calls): 3.41
GiB (index done at 460 s), again two rebuilds side by side. With the
rebuilds one at a time too (a second finds the tables current or builds
over the first's alone), four runs: 3.44, 3.57, 3.52 and 3.57 GiB (index
done at 360, 310, 360 and 380 s), each a single rebuild during the
burst's take-in. A rebuild's rise over the RSS it began at (15-18 a run,
read from the server's log and the samples): median 0.18-0.27 GB and at
most 0.30-0.42 GB after, 0.21-0.23 GB and at most 0.27-0.60 GB on main;
what moved the peaks is the level the rebuild starts from, a median of
3.12-3.31 GB over the runs after and 3.14-3.19 GB on main: its new edges
(190 MB, read into chunks of their own and then laid out), its view of
the patched list (about 150 MB) and what the tools derive from them come
on top of the tables it replaces, which answer meanwhile. The answers
after the index, code_hotspots and the slow code_files (36 calls a run):
main 3, 3 and 18 full, 17, 13 and 10 behind, 16, 20 and 8 pending; after
0, 0, 6 and 10 full, 24, 17, 18 and 16 behind, 12, 19, 12 and 10 pending
(bfa8965a, before the rebuild got slower: 6 and 11 full, 8 and 10
pending). The pending ones are the stretches after a rebase or a whole
read lets go of tables over the old list (held, they hold that list and
its base) until the copies' build ends. No call answered with an error
(code_search held back beside the read ahead's build now gives the
symbols named as asked); every call within 4.01 s. A restart of the
final build on the tree after a run: code_callers kfree 1.22 s after
start with the kept copy file, 0.95 s without.
The round after, the same way (--burst-files 2000 --after-minutes 3,
load 1-43 over the runs), with the allocator probe and SQLite's own count
of its memory: main at 9c6037dd peaked at 3.39 and 3.49 GiB (index done
at 210 and 380 s; both peaks during the burst's take-in), its level after
the burst (median RSS of the last two minutes) 3.09-3.12 GB: 0.77 GB of
small blocks in use (SQLite 0.07-0.09 GB of it, the generations' journal
3 MB), 2.06-2.09 GB of mapped blocks, 0.26 GB of free arena space still
resident. The mapped blocks are the node list (1.81 GB in the kept copy
file: ids 0.94, records 0.28, names 0.22, lower-cased names and their
nodes 0.27, lookups 0.10), the listing tables' edges (0.18) and the call
graph (0.05), with the listing tables' view of the patched list (0.15).
The lower-cased names were a near copy of the names: kept now only where
lower-casing changes a name (1.3 MB instead of 266 MB); the starts of
the ids and names 32-bit while a column's text fits under 4 GiB, the
records' lines 32-bit (the node list 1.36 GB in the kept copy file); the
view's way back from the patched list to its own indexes runs of the
list instead of an array over every node (48 MB less a view). The build
with the first two: 3.21 GiB (one run, index done at 240 s; the peak the
linking's at 181 s, the largest RSS after the index 3.05 GiB, the level
after the burst 2.87 GB); with the view's runs too, four runs (load
19-43, 9-15, 5-15 and 5-29): 3.20, 3.18, 4.34 and 3.25 GiB (index done
at 470, 303, 240 and 550 s). Three of them peaked in the linking (226-440
s) and stayed at 2.92-3.06 GiB of RSS at most after the index, with a
level of 2.68-2.76 GB (0.78 GB in use, 1.62-1.71 GB mapped; 2.80 GB in
the fourth). The 4.34 GiB
came 36 s into the burst's take-in, in the run that took files in
fastest (1,941 files; whole reads of the list past patching every 5-15
s). A whole read of the node list ran while the listing tables over the
list it replaced were still held (code_hotspots answered "behind" from
them during the read): mapped blocks went from 1.65 to 3.40 GB for 8 s,
with the new list beside the old one and its base. Main at 9c6037dd
holds a copy of the list 0.45 GB larger on that road. Listing answers
after the index, behind and pending of 36 a run: main 3 and 9, 15 and
21; the final build 21 and 13, 19 and 7, 21 and 13, 16 and 20. No error
answers; every call after the index answered within 3.61 s. Rebuilding
the listing tables took a median of 1.9-3.6 s (main: 1.3 s at load 1-8,
4.7 s at load 9-37). The first code_callers kfree on a restart took
2.07-2.37 s with the kept copy file; without it, 1.78-2.09 s, against
main's 1.60-1.96 s at the same time.
The round after, the same way (--burst-files 2000 --after-minutes 3, one
server on the store at a time, no allocator probe): main at 6926bf87 once
(load 2-20, index done at 230 s, 2,000 files taken in at 19 a second):
3.20 GiB in the linking (165 s), the largest RSS after the index 3.07
GiB, the level after the burst 2.92 GB. The let-go of the tables over a
list read whole had only tried the tables' lock, and a rebuild could
place its tables over the old list just after the let-go, or derive the
tools' values again over it while the read ran: now the tables' lock is
held only to look, place and let go (the snapshot's comes first), a
rebuild places under the snapshot's lock, and it keeps the edge read,
which whole reads wait for, until its tables are placed or dropped.
Five runs of that build (load 7-37, 11-24, 10-32, 17-28 and 8-35; 1,914
files, then 2,000 each, taken in at 10, 24, 37, 17 and 39 a second, as the
server log's "Indexed" lines after the index count them; 16-30 a second
in the round before, 21 in its 4.34 GiB run): 3.18, 3.18, 3.20, 3.19 and 3.19 GiB, every
peak in the linking (203-310 s); the largest RSS after the index 2.93, 2.94,
3.02, 2.98 and 2.99 GiB, the level 2.68, 2.91, 3.01, 2.84 and 2.85 GB. Listing
answers after the index (code_hotspots and the slow code_files, 36 a
run), behind and pending: 13 and 23, 23 and 13, 25 and 9, 16 and 20, 11 and
9; main 22 and 10. No error answers; every call after the index within 4.01 s. The
tables' rebuild took a median of 1.8-7.9 s at those loads (main 2.2 s
at load 2-20).
The round after, the same way: the listing tables are patched after a
write (the written files' nodes, the relinked callers and whoever has an
edge into a written node have their edges read back; every other edge is
renumbered over the new list) instead of every edge being read again.
Main at e44eb182, two runs (load 9-24 and 3-23): 17 and 21 whole rebuilds
(median 3.1 s); listing answers behind, full and pending of 36: 15, 2 and
19; 23, 2 and 11. The first patching build (load 7-51): 3 patches (0.5-0.7
s), 15 whole rebuilds, 13 of them because a relinking that wrote every
link again as it was looked like an unnamed write; 12, 16 and 8. With such
relinkings told apart (load 7-37, 2,000 files at 39 a second): 13 patches
(median 0.46 s, at most 0.74 s), 4 whole rebuilds; 1, 25 and 10, peak 3.20
GiB in the linking. The final build at load 20-40 (index done at 520 s,
the burst taken in over 160 s, nearly the whole three minutes): 2 patches
(2.4-2.7 s), one whole rebuild (8.8 s); 2, 0 and 34 pending, each stretch
after one of the 5 call graphs built whole, whose whole read of the list
lets go of the tables. Once more at load 2-23 (index done at 384 s, 2,000
files at 20 a second): 5 patches (1.9-3.1 s, three of them 4.7-12.8k
relinked callers' edges), 3 whole rebuilds (6.2-9.3 s); 18, 2 and 16, the
patches and the values derived again after them over the calls' 2.5 s
wait. Peaks 3.18-3.23 GiB, all in the linking; no error answers; every
call after the index within 3.51 s.
The round after, the same way (--burst-files 2000 --after-minutes 3, the
tree's state folder removed before each run, one store at a time): every
whole read of the node list (a call graph built whole, the rebase) let go
of the listing tables over the old list, and they came back only once the
list and the call graph were built and the tables built whole again after
(2.1-3.9 s), while the tables' patches waited for every call graph built
whole and every build of the read ahead, which came back to back through
the burst's take-in. Now the tables let go of keep their edges and, in
place of the old list, each node's id hashed and its file (0.4-0.7 s to
make, about 0.3 GB on the tree) and are patched over the list read in its
place before its call graph is built (1.2-3.3 s with the values derived
again, 300-730 written files each, none failed); and a patch (never a
whole rebuild) goes beside those builds. Listing answers after the index
(code_hotspots and the slow code_files, 36 a run), behind, full and
pending: main at 12bf7865 once (load 21-29, index done at 510 s) 28, 8
and 0, three whole rebuilds of the tables, peak 3.34 GiB in the linking;
the final build twice: 12, 24 and 0 (load 11-72, index done at 744 s,
peak 3.41 GiB 95 s after the index, during the burst) and 6, 29 and 1
(load 13-39, 270 s, peak 3.35 GiB at the hand-over), no whole rebuild of
the tables; two runs of builds between: 14, 22 and 0 (load 13-19) and 23,
13 and 0 (load 40-59, before the patches beside the read ahead's build).
The largest RSS after the index rose from 3.08 GiB (main) to 3.24-3.39
GiB: the tables kept without their list stand beside the read, and new
tables beside the call graph's build. No error answers; every listing call
after the index within 2.58 s (main 3.30 s), every call during the index
within 4.04 s.
The round after, the same way (--burst-files 2000 --after-minutes 3, the
tree's state folder removed before each run, one store at a time). Each
patch of the listing tables was followed by the tools' values derived
again over the whole tables (the hot-spot ranking, a stable sort of every
endpoint called, and the file listing's facts, one pass over the 12M
nodes on one thread): 350-480 ms a patch on main, after a patch of
320-1660 ms, often past a call's 2.5 s wait. Now the ranking is ordered by
counting (the same order: equal counts as first met in the edges) and the
file facts are gathered on several threads, the server logs each value's
time, and tables let go of before a call graph's whole build (kept
without their list) are patched beside that build and the ones after it
instead of waiting for their end (one run of the first build went 33 s
without a patch that way). Listing answers after the index (code_hotspots
and the slow code_files, 36 a run), behind, full and pending: main at
38a61714 once (load 13-6, index done at 324 s): 6, 30 and 0, values
derived again in a median of 405 ms (13 times), patches 561 ms (17),
peak 3.51 GiB at 375 s, the largest RSS after the index 3.48 GiB. The
first build (ranking and facts only; load 6-13, 240 s): 14, 22 and 0,
values 101 ms, the 33 s wait above. The build with the patch beside the
whole builds, at load 12-94 (another engineer's ten busy loops; 534 s):
34 of 34 behind, patches 8.9 s and values 4.5 s at the median. The final
build, at load 93-19 (430 s): 5, 31 and 0, values 79 ms (17), patches 603
ms (19), peak 3.50 GiB at 465 s (a call graph built whole with the tables
patched beside it), the largest RSS after the index 3.47 GiB;
again at load 24-105-20 (index done at 752 s): 2, 34 and 0, values 131
ms (19), patches 581 ms (21), peak 3.40 GiB at 770 s, the largest RSS
after the index 3.38 GiB. The "behind" answers left come while the
list is read whole (3-5 s under the snapshot's lock, which a patch under
way waits for). No error answers; every listing call within 2.52 s. Tables kept
without their list now share the edges of the tables they replace
(0.34-0.43 s to make instead of 0.45-0.50 s).
The round after, the same way (--burst-files 2000 --after-minutes 3, one
run at a time on the store, /proc/PID/smaps read every 2 s beside the
bench). The split above had counted a thread arena's heap as a mapped
block once it was used up (no reserve follows it, and heaps side by side
join into one mapping): in the linking the small blocks read as 2.7 GB
of mapped blocks beside 0.7 GB of arenas, where the arenas held 2.0-2.6
GB and the mapped blocks 0.8-1.0 GB, 0.62 GB of them the recorded calls
of the run over every caller (3.25M, read into one array grown by
doubling). Main at 255f206e (load 43-23, index done at 1776 s): peak
3.57 GiB at 1585 s, the end of that run's matching. RSS climbed 3.25 ->
3.48 GB through it, with highs 0.1-0.17 GB above the samples (0.08-0.1
GB with writes of 25,000 links, below: not the writes alone); then the
matching let go of its nodes and memos, but the arenas kept them resident for the last write (RSS 3.47-3.55 GB for 20 s,
the peak at its start) until the thread's end gave them back (1.5 GB).
With the freed memory given back at the matching's end, links written
25,000 at a time, and the calls' dedupe map held one caller at a time
(about 0.3 GB less early in the matching): (load 23-14, index done at 500
s) the linking's peak 3.52 GiB at 360 s, inside the matching; at its end
RSS fell 3.50 -> 1.24 GB before the last write. The run's peak came after
the index, 3.56 GiB at 659 s, during the burst's take-in (main's largest
VmRSS after the index 3.49 GiB): untouched by these changes.
Main again after it (load 11-10, index done at 450 s): 3.57 GiB at 310
s, the same last write, and 3.62 GiB at 591 s in the burst. The graph
of a 5,661-file subtree (fs, kernel, lib, mm, include/linux) is the same
on main and on the build after (`cvn export`, byte for byte but its
time).
The round after, on the burst's patches (no whole-tree run: the disk
stayed under the 25 GB free such a run needs), on a 5,956-file subtree
(fs, kernel, lib, mm, include/linux, drivers/base, drivers/char; --calls
nav --burst-files 1000 --burst-from fs --after-minutes 1.5), with
CVN_MEMORY_PROBE=1 (a log line of VmRSS, VmHWM and the allocator's counts
at each step of the listing tables' patch, the node list's patch and the
call graph's build). The listing tables' patch set the peak while it read
the edges of the written sources and relinked callers back (110-180k
edges: VmHWM 140-190 MB over the RSS before the read), and what the read
freed stood resident under the new edges (up to 0.3 GB came back at a
give-back there). With the rows turned into edges batch by batch (texts
moved), the batches joined into rows reserved once, freed memory given
back before the read and once the rows are kept as node numbers (12
bytes a row) and let go of, and node reads moving their texts: main
1.21, 1.23, 1.21 and 1.17 GiB; the build after 1.01, 1.05 and 1.06 GiB
with the first two, 0.98 and 0.96 with the rows as node numbers, 1.02
and 1.06 with all of it. The peak is now a run of node list patches
(three in a second, RSS +70 MB). The two give-backs lengthen a patch:
median 0.31-0.36 s on main, 0.31-0.52 s with them, 0.59-0.92 s with all
of it (load 13-45; the steps from the read's end to the new edges 251 ms
before the rows' change, 284-339 ms after). The listing answers after
the burst are alike (6-7 of 9 code_hotspots full, the rest behind).
The round after, the same way (--calls nav --burst-files 2000
--after-minutes 3, the tree's state folder removed before each run, one
server at a time, CVN_MEMORY_PROBE=1), main at 9dba11d7 twice (load 5-14
and 17-21; index done at 260 and 280 s): the linking's peak 3.50 and 3.51
GiB, the run's 3.54 and 3.60 GiB in the burst's take-in. The linking's
peak is the end of its matching: the arenas grow from 2.0 to 2.65 GB
through it, and the links written so far were one map node of about 110
bytes each (2.63M links, 0.3 GB). Keyed by their ends' numbers (each id
viewed where the calls hold it or kept once), with the later lines kept
apart for the links that have them, three runs (load 18-9, 14-22 and
21-21; index done at 580, 243 and 240 s; the 580 s run beside a heaptrack
run and a whole-store bench, one code_get of it 46.85 s at 35 % while the
index itself stood still for 55 s): 3.38, 3.43 and 3.36 GiB, the arenas
at 2.39-2.42 GB; the same graph of a 6,058-file subtree (fs, kernel, lib,
mm, include/linux, drivers/base) by `cvn export`, nodes and edges sorted.
The run's peak stayed in the burst: 3.52, 3.54 and 3.62 GiB. In each of
the five runs it came at the same step: a call graph built whole (its new
list, 1.36 GB of mapped blocks), the list patched with the next 100-250
files at once, and the listing tables' refresh taking that patched list's
view (about 0.1 GB) and patching the tables kept without their list over
it (the new edges, 0.19 GB, beside the old): mapped blocks 1.9 -> 2.2-2.4
GB within 1-2 s, 0.9-1.0 GB of small blocks in use, and 0.24-0.59 GB of
free arena space still resident (the patches' and the whole read's, whose
deferred give-back was not yet due). With that free space given back as
the refresh begins, before the view (two runs, load 37-18 and 19-25;
index done at 410 and 240 s): the free space resident at the view's step
333 and 324 MB at most (mean 257 and 267), against 382-589 (mean
278-336) in the five runs before; the linking's peak 3.36 and 3.40 GiB,
the run's 3.52 and 3.47 GiB (largest VmRSS after the index 3.51 and 3.46
GiB, against 3.51-3.61): inside the spread of the runs before, at its
low end, so no gain is claimed; the tables' patches took a median of 1.64
and 1.35 s (1.39 s and 1.41 s in a run of the build before and of main, load 17-21). Every call within 3.2 s
during the index but the one above, within 3.8 s after it (the
hand-over's code_files 4.0 s in every run, as on main).
The round after, the same way (--calls nav --burst-files 2000
--after-minutes 3, the tree's state folder removed before each run, one
server at a time, CVN_MEMORY_PROBE=1, the build before and after
alternating). Main at 4a055343 peaked in the burst each time, where a call
graph built whole ran beside a patch of the listing tables: the build's
tables of ends and callables (40 bytes a slot, a view of the text and its
whole hash), its sort of the new list's names (the nodes and a 16-byte
keyed copy of them side by side, 0.24 GB for seconds), an array of a rank
per node while its sites were ranked (49 MB), and the tables' patch with
its view of the patched list (an index of every node in dump order, 49 MB)
and its old and new edges (12 bytes each). Now a slot names its text by a
number (16 bytes), the names are sorted in one block of 12-byte records
that then holds the sorted nodes alone, the ends and callables go before
the ranking, the ranks are kept for the keys met only, and an edge is 8
bytes (28-bit ends, a relation byte; a graph past them has no tables, an
error; the kept copy file's layout moved, so an older file is refused and
written again). A view that read its order off runs instead of the array
was tried ("all" below) and taken out: the tables' patches, which read
the view's ids, took a median of 2.0 s against main's 1.26 s at the same
load. Run peak (VmHWM),
largest VmRSS after the index, and the probe's largest resident size after
it:
  main   3.57, 3.63, 3.52, 3.61 GiB (all in the burst); 3.54, 3.58, 3.49,
         3.57 GiB; 3595, 3660, 3552, 3642 MB (load 17-29, 25-23, 28-23, 14-14)
  the slots and the sort 3.44 GiB (burst); 3.41; 3493 MB (load 23-17)
  with the 8-byte edge 3.40 GiB (the linking's, at 210 s); 3.34; 3411 MB
         (load 17-40, beside the suite's build)
  all   3.40, 3.42 and 3.37 GiB (the linking's, at 270, 180 and 170 s);
         3.35, 3.26 and 3.25; 3439, 3332 and 3380 MB (load 40-28, 10-18, 14-9)
  final (all but the view's runs) 3.40 GiB (the linking's, at 160 s); 3.34;
         3409 MB (load 7-9); patches 1.75 s, whole builds 5.8 s (main at
         load 14: 1.26 s and 5.6 s)
The burst no longer sets the run's peak: the linking's 3.37-3.42 GiB does,
as on main (3.37-3.41 up to the index's end). Whole call graph builds took
a median of 5.6-8.7 s on main, 6.5-8.4 s after (17.1 s beside the suite's
build); the tables' patches 1.26-2.04 s on main, 1.43 s with the first
changes, 2.0-2.1 s with all (4.1 s beside the build);
listing answers after the index (code_hotspots and the slow code_files, 36
a run) full 4, 11, 6 and 17 on main, 14, 0, 6, 6, 7 and 10 after (0 beside the
build).
Every call during the index within 4.02 s (the hand-over's 4.0 s, as on
main), after it within 3.06 s, but one code_get of 4.38 s in the final
build's run (main's slowest 2.65 s). The 19 answers of a calls file (callers,
callees, hot spots, summary, overview, map, table of contents, structure,
files, related, deps, type graph, hierarchy, imports, search, get, cycles,
dead code) on a fresh index of a 4,031-file subtree (kernel, lib, mm,
include/linux, fs/ext4, drivers/base): byte-identical, main and after.
"""
import argparse
import json
import re
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from trees import hold_folder, hold_scratch  # noqa: E402


def status_of(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmHWM", "VmRSS", "RssAnon", "RssFile"):
                    values[key] = int(rest.split()[0]) * 1024
    except OSError:
        return None
    return values


def anon_split(pid):
    """The anonymous resident memory by where the allocator put it: its
    arenas (the main heap and each thread arena, a writable mapping with
    its reserve right after it), which hold the small blocks, and the
    blocks it maps one by one (the node list, the tables, the call graph:
    everything past the mapping threshold)."""
    arenas = mapped = 0
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            text = smaps.read()
    except OSError:
        return None
    maps = []
    for line in text.splitlines():
        head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$", line)
        if head:
            maps.append([int(head.group(1), 16), int(head.group(2), 16), head.group(3), head.group(4), 0])
        elif line.startswith("Rss:") and maps:
            maps[-1][4] = int(line.split()[1]) * 1024
    # A thread arena's heap is 64 MiB, at an address aligned to its size;
    # once it is used up no reserve follows it, and the kernel joins heaps
    # side by side into one mapping: those are arenas too, not mapped
    # blocks (counted as mapped blocks, the linking's small blocks on the
    # Linux tree looked like 2.7 GB of mapped blocks beside 0.7 of arenas).
    heap = 64 << 20
    for at, (begin, end, perms, name, rss) in enumerate(maps):
        if name == "[heap]":
            arenas += rss
        elif name == "" and perms.startswith("rw"):
            following = maps[at + 1] if at + 1 < len(maps) else None
            reserve = following and following[0] == end and following[2].startswith("---") and following[3] == ""
            whole_heaps = begin % heap == 0 and (end - begin) % heap == 0
            if reserve or whole_heaps:
                arenas += rss
            else:
                mapped += rss
    return {"Arenas": arenas, "Mapped": mapped}


def split_report(label, samples):
    """The split at the phase's largest VmRSS among the samples that have
    one, and its median over the phase."""
    split = [s for s in samples if "Arenas" in s[1]]
    if not split:
        return f"  {label}: no split sampled"
    gib = 1024 ** 3
    top = max(split, key=lambda s: s[1].get("VmRSS", 0))
    arenas = sorted(s[1]["Arenas"] for s in split)
    mapped = sorted(s[1]["Mapped"] for s in split)
    return (f"  {label}: largest VmRSS {top[1].get('VmRSS', 0) / gib:.2f} GiB at {top[0]:.1f} s "
            f"(arenas {top[1]['Arenas'] / gib:.2f}, mapped blocks {top[1]['Mapped'] / gib:.2f}); "
            f"median arenas {arenas[len(arenas) // 2] / gib:.2f}, mapped blocks {mapped[len(mapped) // 2] / gib:.2f}")


def stage_of(text):
    """How far the index was, as the answer's notice says it: the share of
    files written, or "linking"; "" once the index is done."""
    found = re.search(r"start-up index is still running \(([^)]*)\)", text)
    if not found:
        return ""
    clause = found.group(1)
    if "linking" in clause:
        return "linking"
    counts = re.search(r"(\d+) of (\d+) files", clause)
    if counts:
        done, total = (int(n) for n in counts.groups())
        return f"{100 * done // max(total, 1)}%"
    return "other"


def progress_of(text):
    """The progress clause of the answer's notice ("1234 of 56000 files
    ...", "linking ..."); "" once the index is done."""
    found = re.search(r"start-up index is still running \(([^)]*)\)", text)
    return found.group(1) if found else ""


def marks_report(marked):
    """The rounds started at the --marks, call by call."""
    lines = []
    for mark, tool, sent, took, running, progress in marked:
        verdict = "ok" if took <= 5.0 and running else ("over 5 s" if took > 5.0 else "no running note")
        lines.append(f"  {mark:>4} s (sent at {sent:.1f} s) {tool}: {took:.2f} s, {verdict}; {progress or '-'}")
    return "\n".join(lines)


def answer_kind(text):
    """What an answer after the index gave: the graph in full, its tables
    as they stood with the note of what is still being taken in, the text
    that they are being built or loaded, or an error."""
    if text.startswith("ERROR"):
        return "error: " + text[6:160]
    if "[Listed from the graph as it stood" in text:
        return "behind"
    if "are being built again" in text:
        return "pending"
    if "still loading" in text:
        return "loading"
    if "still being linked" in text:
        return "unlinked"
    return "full"


def after_report(latencies):
    """The answers after the index, by tool: how many of each kind (full,
    behind, pending, loading, unlinked, error) and the slowest; the
    listing tools answer behind or pending while a burst is taken in."""
    rows = {}
    for entry in latencies:
        if len(entry) < 6 or entry[4] != "after":
            continue
        row = rows.setdefault(entry[1], {"kinds": {}, "slowest": 0.0})
        kind = "error" if entry[5].startswith("error") else entry[5]
        row["kinds"][kind] = row["kinds"].get(kind, 0) + 1
        row["slowest"] = max(row["slowest"], entry[2])
    lines = []
    for tool, row in rows.items():
        kinds = ", ".join(f"{kind} {count}" for kind, count in sorted(row["kinds"].items()))
        lines.append(f"  {tool}: {sum(row['kinds'].values())} calls ({kinds}), slowest {row['slowest']:.2f} s")
    return "\n".join(lines)


def summary(latencies):
    """The slowest answer of each tool early (under a third of the files
    written), mid, late (from two thirds) and while linking."""
    rows = {}
    for entry in latencies:
        if len(entry) < 5 or not entry[3]:
            continue
        tool, took, stage = entry[1], entry[2], entry[4]
        if stage.endswith("%"):
            share = int(stage[:-1])
            part = "early" if share < 33 else "mid" if share < 67 else "late"
        else:
            part = stage or "other"
        rows.setdefault(tool, {}).setdefault(part, []).append(took)
    lines = []
    for tool, parts in rows.items():
        cells = []
        for part in ("early", "mid", "late", "linking", "other"):
            if part in parts:
                values = sorted(parts[part])
                cells.append(f"{part} max {values[-1]:.2f} median {values[len(values) // 2]:.2f} (n={len(values)})")
        lines.append(f"  {tool}: " + "; ".join(cells))
    return "\n".join(lines)


def child_of(pid, deadline):
    while time.time() < deadline:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                found = children.read().split()
            if found:
                return int(found[0])
        except OSError:
            return None
        time.sleep(0.05)
    return None


class Client:
    def __init__(self, argv, env, err):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                        env=env, text=True)
        self.next_id = 0

    def send(self, method, params=None, notify=False):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        if not notify:
            self.next_id += 1
            message["id"] = self.next_id
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        if notify:
            return None
        while True:
            line = self.process.stdout.readline()
            if not line:
                return None
            try:
                answer = json.loads(line)
            except ValueError:  # a stray line that is no JSON-RPC answer
                continue
            if answer.get("id") == self.next_id:
                return answer

    def call(self, tool, arguments):
        started = time.time()
        answer = self.send("tools/call", {"name": tool, "arguments": arguments})
        text = ""
        if answer and "result" in answer:
            text = "\n".join(c.get("text", "") for c in answer["result"].get("content", []))
        elif answer:
            text = "ERROR " + json.dumps(answer.get("error"))
        return time.time() - started, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("--calls", choices=["mixed", "nav", "get", "none"], default="mixed")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    parser.add_argument("--name", default="vfs_read", help="the name the calls ask about")
    parser.add_argument("--callee-of", default="vfs_read", help="the name whose callees the nav calls ask for")
    parser.add_argument("--trace")
    parser.add_argument("--first-call-after", type=float, default=0.0)
    parser.add_argument("--first-call-at-stage", default="")
    parser.add_argument("--after-minutes", type=float, default=0.0,
                        help="go on with the rounds of calls (and a whole-graph listing) this long after the index")
    parser.add_argument("--keep-cache", default="",
                        help="a folder to hold the cache root and HOME, kept after the run (for restart_first_call.py)")
    parser.add_argument("--burst-files", type=int, default=0,
                        help="once the index is seen done, write this many new source files into the project")
    parser.add_argument("--burst-from", default="drivers",
                        help="the project folder whose C files the burst copies")
    parser.add_argument("--marks", default="30,120,300",
                        help="seconds into the run at which a round of calls starts while the index runs")
    options = parser.parse_args()

    # Two runs on one project served it side by side: each read the other's
    # log lines as its own and removed the other's burst files.
    hold_folder(options.project, "project")
    if options.keep_cache:
        # Kept for the next run to start from: held, never emptied.
        hold_scratch(options.keep_cache)
        os.makedirs(options.keep_cache, exist_ok=True)
        run(options, options.keep_cache)
        return
    scratch = tempfile.mkdtemp(prefix="startup_peak.")
    # The scratch folder holds the graph's store (13 GB on the Linux tree):
    # it goes however the run ends, a kill by SIGTERM included.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        run(options, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def run(options, scratch):
    env = dict(os.environ, CV_NO_DAEMON="1", CVN_CACHE_ROOT=os.path.join(scratch, "cache"),
               HOME=os.path.join(scratch, "home"))
    # A session past its token limit checkpoints by opening a git worktree:
    # of the whole tree here, which would be measured instead of the calls.
    env.setdefault("CV_SESSION_TOKEN_WARN", "1000000000000")
    env.setdefault("CV_SESSION_TOKEN_BLOCK", "1000000000000")
    os.makedirs(env["HOME"], exist_ok=True)
    err = open(os.path.join(scratch, "server.err"), "w")
    # Serving with no terminal on its standard error, the server sends its
    # log to the project's state folder instead: what it appends there
    # from now on is this run's.
    try:
        options.server_log_from = os.path.getsize(server_log_path(options))
    except OSError:
        options.server_log_from = 0
    started = time.time()
    client = Client([options.cvn, "mcp", "-p", options.project], env, err)
    server = child_of(client.process.pid, started + 30) or client.process.pid
    try:
        measure(options, scratch, client, server, started)
    finally:
        if options.burst_files:
            shutil.rmtree(os.path.join(options.project, BURST_FOLDER), ignore_errors=True)
        # A run cut short leaves no server writing into the folder.
        for pid in {server, client.process.pid}:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        client.process.wait()


def server_log_path(options):
    return os.path.join(options.project, ".cvn", "mcp.log")


def server_log(options, scratch):
    """What the server said: its standard error up to the moment it took
    the state folder's log over, then what this run appended there (the
    lines of rebases, whole builds and lay-outs of the copies)."""
    with open(os.path.join(scratch, "server.err"), errors="replace") as log:
        text = log.read()
    try:
        with open(server_log_path(options), "rb") as log:
            log.seek(getattr(options, "server_log_from", 0))
            text += log.read().decode(errors="replace")
    except OSError:
        pass
    return text


# Where the burst's files go: a folder of their own, removed after the run,
# so that the tree is as it was for the next run (a hard-linked copy of a
# corpus is never written into, only added to).
BURST_FOLDER = "startup_peak_burst"


def write_burst(options, started, latencies):
    """Copies --burst-files C files of --burst-from into the burst folder,
    each with a line of its own at its end: new files for the watcher to take
    in while the hand-over's copies are built, as after an edit burst or a
    branch switch."""
    sources = []
    for folder, _, names in sorted(os.walk(os.path.join(options.project, options.burst_from))):
        for name in sorted(names):
            if name.endswith(".c"):
                sources.append(os.path.join(folder, name))
        if len(sources) >= options.burst_files:
            break
    began = time.time() - started
    for source in sources[:options.burst_files]:
        target = os.path.join(options.project, BURST_FOLDER, os.path.relpath(source, options.project))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(source, "rb") as original, open(target, "wb") as copy:
            copy.write(original.read() + b"\n/* burst */\n")
    latencies.append((round(began, 1), f"burst of {min(len(sources), options.burst_files)} files written",
                      round(time.time() - started - began, 2), False))
    print("   call", latencies[-1], flush=True)


def measure(options, scratch, client, server, started):
    samples = []
    done = threading.Event()

    def sample():
        taken = 0
        while not done.is_set():
            values = status_of(server)
            if values:
                # (Once a second: the mappings' list is longer to read.)
                if taken % 5 == 0:
                    values.update(anon_split(server) or {})
                taken += 1
                samples.append((time.time() - started, values))
            time.sleep(0.2)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    client.send("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                               "clientInfo": {"name": "startup_peak", "version": "1"}})
    client.send("notifications/initialized", notify=True)

    name = options.name
    calls = {"mixed": [("code_get", {"name": name}), ("code_callers", {"name": name}),
                       ("code_search", {"query": name})],
             "nav": [("code_get", {"name": name}), ("code_signature", {"name": name}),
                     ("code_search", {"query": name}), ("code_callers", {"name": name}),
                     ("code_callees", {"name": options.callee_of}), ("code_files", {"path": "fs/"})],
             "get": [("code_get", {"name": name})],
             "none": []}[options.calls]
    latencies = []
    marks = sorted(float(mark) for mark in options.marks.split(",") if mark.strip())
    marked = []  # (mark, tool, sent at, latency, still running, progress)
    index_done_at = None
    time.sleep(max(0.0, options.first_call_after - (time.time() - started)))
    if options.first_call_at_stage:
        wanted = options.first_call_at_stage.rstrip("%")
        while True:
            _, text = client.call("code_hotspots", {})
            stage = stage_of(text)
            if not stage or stage == "linking":
                break
            if wanted != "linking" and stage.endswith("%") and int(stage[:-1]) >= int(wanted):
                break
            time.sleep(2)
        latencies.append((round(time.time() - started, 1), "first lookup at stage", 0.0, bool(stage), stage))
        print("   call", latencies[-1], flush=True)
    while True:
        if calls:
            round_started = time.time()
            still_running = False
            at_mark = None
            while marks and round_started - started >= marks[0]:
                at_mark = marks.pop(0)
            for tool, arguments in calls:
                sent = time.time() - started
                took, text = client.call(tool, arguments)
                running = "start-up index is" in text
                if at_mark is not None:
                    marked.append((int(at_mark), tool, sent, took, running, progress_of(text)))
                still_running = still_running or running
                entry = (round(time.time() - started, 1), tool, round(took, 2), running, stage_of(text))
                if tool in ("code_callers", "code_callees"):
                    # How many sites the answer lists, to follow what the
                    # partial answers show as the index goes on.
                    entry += (sum(1 for line in text.splitlines() if line.startswith("- ")),)
                latencies.append(entry)
                # As they come: a run cut short (a disk filling up) still tells.
                print("   call", entry, flush=True)
            if not still_running:
                index_done_at = time.time() - started
                if options.burst_files:
                    write_burst(options, started, latencies)
                break
            # The next round in 10 s, or at a mark that comes sooner.
            next_round = round_started + 10
            if marks and started + marks[0] < next_round:
                next_round = max(time.time(), started + marks[0])
            time.sleep(max(0.0, next_round - time.time()))
        else:
            # A tool that reads the whole graph answers with the progress
            # text alone while the index runs, and makes no copy to follow.
            time.sleep(10)
            took, text = client.call("code_hotspots", {})
            if "start-up index is" not in text:
                index_done_at = time.time() - started
                latencies.append((round(index_done_at, 1), "code_hotspots", round(took, 2), False))
                if options.burst_files:
                    write_burst(options, started, latencies)
                break
    # The calls right after the gate opens build the copies from the whole graph.
    for tool, arguments in [("code_get", {"name": name}), ("code_callers", {"name": name})]:
        took, _ = client.call(tool, arguments)
        latencies.append((round(time.time() - started, 1), tool, round(took, 2), False))
    # A session goes on after the index: the same rounds, and tools that read
    # the whole graph, which only now answer in full.
    after_until = time.time() + 60 * options.after_minutes
    after = calls + [("code_hotspots", {}), ("code_files", {"path": "fs/", "fast": False})]
    while time.time() < after_until:
        round_started = time.time()
        for tool, arguments in after:
            took, text = client.call(tool, arguments)
            # The slow listing reads the tables, the fast one the files' rows.
            label = tool if arguments.get("fast", True) else tool + " fast=false"
            latencies.append((round(time.time() - started, 1), label, round(took, 2), False, "after",
                              answer_kind(text)))
            print("   call", latencies[-1], flush=True)
        time.sleep(max(0.0, 10 - (time.time() - round_started)))
    time.sleep(2)
    done.set()
    sampler.join()
    client.process.stdin.close()
    try:
        client.process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        client.process.kill()

    if index_done_at:
        # VmHWM never falls: the peak up to the index's end, read from the
        # last sample before it, tells the index's part from the session's.
        during = [s for s in samples if s[0] <= index_done_at]
        if during:
            print(f"peak VmHWM up to the index's end {during[-1][1].get('VmHWM', 0) / 1024 ** 3:.2f} GiB; "
                  f"largest VmRSS after it {max((s[1].get('VmRSS', 0) for s in samples if s[0] > index_done_at), default=0) / 1024 ** 3:.2f} GiB")
    peak = max(samples, key=lambda s: s[1].get("VmHWM", 0))
    first_peak = next(s for s in samples if s[1].get("VmHWM", 0) == peak[1]["VmHWM"])
    gib = 1024 ** 3
    print(f"peak VmHWM {peak[1]['VmHWM'] / gib:.2f} GiB, first seen at {first_peak[0]:.1f} s "
          f"(RssAnon {first_peak[1].get('RssAnon', 0) / gib:.2f}, RssFile {first_peak[1].get('RssFile', 0) / gib:.2f})")
    print(f"index done (first answer without the running note) at {index_done_at:.1f} s" if index_done_at else
          "index end not seen")
    print("anonymous memory by the allocator's kind (sampled once a second):")
    if index_done_at:
        print(split_report("up to the index's end", [s for s in samples if s[0] <= index_done_at]))
        print(split_report("after it", [s for s in samples if s[0] > index_done_at]))
    else:
        print(split_report("the run", samples))
    print("calls (s since start, tool, latency s, still running, how far, sites listed):")
    for entry in latencies:
        print("  ", entry)
    print("slowest answers during the index, by tool and part of the run:")
    print(summary(latencies))
    if options.after_minutes:
        print("answers after the index, by tool and kind:")
        print(after_report(latencies))
    if marked:
        print("the rounds started at the marks:")
        print(marks_report(marked))
    if options.trace:
        with open(options.trace, "w") as trace:
            for at, values in samples:
                trace.write(f"{at:.1f} " + " ".join(f"{k}={v // (1 << 20)}M" for k, v in sorted(values.items())) + "\n")
    whole_log = server_log(options, scratch)
    tail = whole_log[-3000:]
    if options.trace:
        with open(options.trace + ".log", "w") as kept_log:
            kept_log.write(f"started {time.strftime('%H:%M:%S', time.gmtime(started))}\n" + whole_log)
    print("server log tail:\n" + tail)


if __name__ == "__main__":
    main()
