// Watch latency: one file edited while the watch loop runs, and the time
// from the write until a graph query sees the file's new symbol. Target:
// within 300 ms.
//
// What --tree's p99 measures: from the moment the edit is made on the
// disk (the new text written beside the file and flushed with fsync, as
// editors that write a new file do; the clock starts right before it is
// renamed over the file) until the bench's own query of the graph, polled
// every 0.5 ms, finds the new function. Inside that: the rename itself,
// the kernel's event, everything the watch loop and the store do, and the
// poll. Outside it: reading the old text and writing and flushing the new
// file, which are the bench's cost of making the edit (the rounds below
// that say "from the rename's return" took the rename out too; the rounds
// before the last counted the write and a rename that had to flush it as
// well). Each run also prints the latency from the rename's return and
// from the bench's write, and the steps "written -> made" (the bench's
// write and flush) and "made -> renamed" apart.
//
//   watch_bench [FILES] [EDITS]     (defaults 500 files, 40 edits)
//   watch_bench --tree FOLDER [EDITS] [FIRST]   (default 100 edits, from 0)
//
// With --tree the loop watches a project already indexed into the
// CVN_CACHE_ROOT of the environment (a large tree, indexed once), and
// each edit puts a new C function at the top of one of its .c files (a new
// file renamed over the old one, so a tree hard-linked to a corpus is never
// written through); every file is put back as it was at the end. FIRST
// shifts the sequence of files edited, so that runs one after the other
// edit files whose pages no earlier run brought into memory;
// CVN_BENCH_TREE_INDEXED=1 skips the index run's check of every file (a
// tree indexed and unchanged since); CVN_BENCH_REPEAT_FILES=N edits the
// run's first N files over and over instead, as a developer edits the same
// few files; CVN_BENCH_COLD_STORE=1 drops the store's own pages from the
// system's page cache before each edit (off the clock; =once: before the
// first counted edit only), and CVN_BENCH_COLD_READ_MS=N makes each read of a page not in that cache wait
// N ms, as on a disk others' builds keep busy. Target there:
// within 50 ms at p99. On the Linux 6.1 tree (56,165 files, 10.4M
// nodes, a 9 GB store of which the page cache held 3-6 GB; 30,255 .c files
// under 64 KB; a shared machine whose disk other runs kept busy):
//                            median   p90    p99    worst   load
//   before (2 runs, 60 edits) 129-158  395-681 567-1,835 912-1,902  14-17
//   after (100 edits)          31      127    213    218      9-11
// Not within the target at p99. Where the time went before: the structure
// cache's save laid out its 69 MB of text under the lock the file worker
// needs to note the edit (240-380 ms, every 100 ms while edits came), and
// the store's write removed and rewrote every edge and every node's index
// entries of the file, each a page in another part of the store. What is
// left is the store reading the file's own pages (and those of the edges
// and names that did change) from a disk shared with other work: single
// steps of one write took 100-400 ms while the rest took a few ms.
// Then, with the WAL copied into the file by a thread of its own (SQLite's
// automatic checkpoint ran inside every tenth or so commit: 100-600 ms on
// the busy disk) and a moved call's record updated without its name (a
// whole row rewrote its entry in the call sites' name index), the same
// session, alternating binaries, 100 edits each:
//                            median   p90    p99    worst   load
//   before                    24.5     92.3   136.7   189.6   25-8
//   after                     16.4     71.1   110.7   136.5   8-9
// (earlier pairs at load 25-44: before 26.9 / 117.3 / 265.9 / 545.8 and
// 53.2 / 185.2 / 489.3 / 725.9; after 23.0 / 120.7 / 223.0 / 299.2).
// Still not within 50 ms at p99: what is left is the first read of the
// edited file's own pages (its nodes through the index on file paths, its
// edges, its shared copies) from a disk other runs keep busy, 50-200 ms
// for one lookup at p99. Reading them ahead on reader connections beside
// the parse made it worse (medians 45-75 ms): its lookups of the target
// index competed with the write for the disk.
// Then a file's write kept the links into other files of the calls it
// still makes for the resolver to replace (their removal, a page of the
// index on targets each, had a p99 of 194-237 ms) and settled its shared
// copies from what it showed and held, not from every file's copy of each
// include. Step timers, whole tree: that step 1.7-5 ms at p99. Runs side by
// side, each editing files no earlier run edited, 100 edits, a disk other
// runs kept reading at 600-900 MB/s (ms):
//                            median   p90      p99        worst     load
//   before (6 runs)           28-54   106-290  153-1,052  169-1,099  8-54
//   after (4 runs)            27-40   123-203  231-317    305-724    8-54
// Still not within 50 ms at p99 on that disk: the file's own node, edge
// and shared-copy pages are cold reads, tens of ms each when the disk is
// saturated. Reading them ahead on readers beside the parse was tried
// again, this time only the file's own key ranges, a thread per relation:
// slower again in 2 of 3 pairs (p99 554 against 301, 1,030 against 529).
// Then the shared copies were keyed by file first (a file's copies one
// range, written over in place): the step that settles them, p99 4-464 ms
// over 5 runs before, 0.3-172 ms over 5 runs after (medians 0.3-8.6 against
// 0.1-1.4), on a disk so busy (load 9-44) that the whole edit's p99 still
// went 538-1,587 ms before and 593-1,437 ms after: the file's own node and
// edge pages remain, cold reads of 100-650 ms each at the tail.
// Then the pages themselves were counted (a shim over SQLite's file
// system, page numbers mapped to tables and indexes with dbstat), on a
// subtree of 8,959 files (fs kernel include mm lib: 1.17M nodes, a 0.9 GB
// store). One edit, until it showed: median 19-27 pages of 16 KB, p99
// 52-113, over 8 runs of 40-60 edits; per edit about 6 leaves of code_edge
// (the file's edges, each written again for its new line), 6 of code_node
// (its nodes, likewise: a C file's nodes are mostly its control-flow
// blocks, 3,030 of the 3,602 of fs/ext4/inode.c), 3.5 of the file-path
// index (finding them), 2 of the target index and 1.5 of the name index
// (the new function's entries), 1.5 of call sites, 0.7 of shared copies and
// 2.5 interior pages. What is rewritten only because a line moved: every
// node row, edge row and call site of the file, each in place (no index
// entry changes), and the nodes whose ids carry their start line (a name
// defined twice in one file, "__l<line>": 640 of the 8,959 files, 27,390
// nodes of which 18,360 blocks), which go and come back under new ids with
// every index entry, edge and link into them. On the whole tree the edit's
// own statements read about 35 pages on average (nodes 13, edges 9, the new
// node's entries 6, edges written 4, call sites 2), while readers beside
// them read medians of 99-396 and p99s of 4,800-14,800: the resolver,
// which relinks the edited file's callers once the edits pause, read 29,200
// pages (460 MB) at each run on the subtree, 17,800 of them to list the
// headers (every node of the graph, for their kind) and 4,800 for the
// headers' node ids. Those two now come from the index on names (55 and
// 159 pages: a run reads 7,500), and a relinked caller's links that end
// where they did are written over in place (the run's removals of links
// read 124-148 pages before, none after). Left in each run: every stored
// name (5,500 pages, for matching names without regard to case), the idle
// snapshot's counts of nodes and edges (3,500) and the headers' includes
// (1,500). The whole tree, 100 edits a run, binaries alternated, a
// different first file each run, load 17-43 (ms):
//                              median   p90      p99      worst
//   before (4 runs)             25-47    133-203  318-760  693-961
//   links in place (2 runs)     40       129-174  303-593  983-1,736
//   and headers by name (2)     43-56    309-425  575-728  770-1,162
// Not within 50 ms at p99, and no difference the noise lets through: the
// edit's own write read medians of 30-31 pages and p99s of 72-101 in every
// run, before and after; the tail is what readers beside it read at the
// same time (medians 81-409 pages, p99s 4,000-17,700), most of it the
// resolver's reading of every name and the counts. Its runs themselves,
// one edit left to settle for 90 s on the whole tree: 302,700 pages (4.7 GB)
// at a run before, 73,600 (1.15 GB) after; the header listing 200,400 ->
// 430, the headers' node ids 28,900 -> 5,400, the links' removals 133 -> 0.
// What a run still reads: the counts of edges and nodes (61,500 and 36,700,
// for the index state's snapshot), every name (58,700) and the headers'
// includes (14,000-14,800).
// Then those four went: the node and edge counts are kept by triggers
// beside the tables (the snapshot reads two rows), names of another case
// come from three small partial indexes (45,001 capitalised ASCII names,
// 627 qualified, none beyond ASCII on Linux) instead of all 952,758
// distinct names, the headers' listing and includes are kept between runs
// under a counter that triggers move with every include or file node
// written (no .c edit moves it), and a file's node is read by its key
// rather than by passing over the file's nodes. Pages per edit window, the
// whole tree, 100 edits a run, binaries alternated on one store, a
// different first file each run (the old binary paid the new triggers'
// and indexes' writes):
//                       load   median  p90    p99     worst   readers beside, median / p99
//   before (run 1)      26-34  65.2    276.8  1,115.7 1,262.2    64 / 24,676 pages
//   before (run 2)      17-22  31.7    133.3  670.6   869.3      53 / 7,841
//   before (run 3)      17     47.5    151.4  439.9   1,044.6    99 / 2,920
//   after (run 1)       33-35  46.3    367.6  926.3   1,247.1    60 / 1,086
//   after (run 2)       26-30  24.8    108.6  548.8   551.7      54 / 1,840
//   and files by key    25     25.5    116.3  688.2   696.5      40 / 1,485
//   and files by key    12-17  16.9    73.2   109.5   481.9      37 / 2,699
// (A fourth run before stopped at its 26th edit, never seen within 30 s.)
// The edit's own statements read medians of 31-37 pages, p99 101-192,
// before and after. A resolver run after one edit, left to settle 10 s
// (CVN_BENCH_SETTLE_MS=10000, 5 runs each): before median 73,898 pages,
// p90 148,690 (with the snapshot's counts); after median 410, p90 487 (the
// first run of a process reads the headers once: 28,411). The readers'
// tail fell 3-20 fold; the latency's did not follow it within the noise
// of a machine at load 12-35: not within 50 ms at p99. The counts kept
// equalled COUNT(*) of both tables after the 700 edits of these runs.
// Then each edit's steps were timed (CVN_EDIT_TRACE, which this bench
// sets: the job's moments and the work beside it). On the whole tree, 100
// edits a run, binaries alternated on one store, a different first file
// each run, the slow edits waited for one of three things: the worker
// whose job was the 50th saving the structure cache itself (69 MB, 0.6-2.7
// s a save under load; the next edit routed to that worker waited up to
// 1,222 ms), the resolver's write transaction (the start-up run relinking
// the previous run's files: 0.35-2.7 s, once a run), or the edit's own
// statements reading cold pages (p99 120-970 ms). With the save made by the
// flush task, the wait for a worker fell from worst 4-1,222 ms over 6 runs
// to 3.7-33 ms over 4 (ms):
//                              load    median   p90      p99        worst
//   before (6 runs)             13-69   34-88    100-282  197-1,667  241-2,746
//   after (4 runs)              12-65   25-102   90-268   210-1,162  389-2,836
//   of which at load 13-14      before  34.0     99.6     197.3      240.6
//                               after   25.1     89.7     209.5      389.5
// Not within 50 ms at p99: what is left is the start-up resolver's one
// long write (an edit that comes during it waits for all of it) and the
// edit's statements reading cold pages on a disk other runs keep busy.
// Then the resolver went in groups of callers, each written in a
// transaction of its own (an edit asking for the writer meanwhile goes
// before the next group), and the cache flush task rested for nine times
// a save's length after each save (a save of 69 MB took 0.9-1.2 s, and
// 12-27 of them ran back to back through each run before, 2 after). On
// the whole tree, one store, binaries alternated, 100 edits a run, a
// different first file each run (ms; load: the one-minute figure at the
// start and end of the run, 8 cores):
//                              load    median  p90    p99     worst
//   before (4 runs)            17-26   49-77   167-355 331-1,337 368-4,056
//   groups of 1,000 (2 runs)   18-29   19-41   80-201 147-712  189-1,037
//   groups of 250, their reads
//   made first (2 runs)        20-25   33-41   113-127 203-254  267-415
//   a third pair, a build beside it (load 28-34):
//   before                     29-34   55.3    202.0  351.9    463.3
//   groups of 250              28-34   71.9    213.1  362.1    363.5
// The start-up resolver's write before: one transaction of 385-3,697 ms
// (the worst edit waited 3,611 ms for it); groups of 1,000: medians of
// 51-119 ms, worst 1,035; groups of 250 read first: 19-22 transactions of
// median 15-17 ms, worst 38-41, and no edit waited for the writer more
// than 23 ms (in the third pair no edit of either run came during the
// resolver's write). Not within 50 ms at p99: the tail left is the edit's
// own statements (begun -> written, p99 177-234 ms: its nodes by file
// path, 11 pages, its edges by source, 8, the moved nodes' updates and
// the new node's entries, 5 each) and its parse (read -> parsed, up to
// 220 ms) on a machine whose other runs kept it at load 20-34.
// Then each step of the file's write was timed on its own ("write: ..."
// spans of the trace) and the writing threads' statements by their time
// (SQLite's profile, whole milliseconds). On the whole tree at load 41-50
// (other builds beside), the binary before: the slow edits waited for
// none of their statements but for their worker, which was linking the
// calls of the files it had written before into other files (reading the
// candidate targets of every name they call and the includes of their
// files: 0.7-6 s a run on a cold page cache): dispatched -> taken p99
// 1,609-2,648 ms. With that linking on a thread of its own, and the
// file's path and id lists bound as parameters instead of written into
// the scripts, and the file's own nodes no longer read back for the
// edges' provenance (ms):
//                              load    median   p90        p99          worst
//   before (3 runs)            41-61   138-243  945-1,334  1,674-2,654  3,982-5,547
//   after (4 runs)             37-61   53-101   161-372    300-872      399-1,877
//   a pair at load 7-15:
//   before                     7-15    36.4     182.7      750.5        2,336.4
//   after                      7-15    20.5     70.7       123.2        125.7
// The wait for a worker went from p99 1,609-2,648 ms to 11-20 ms. Not
// within 50 ms at p99 on that machine: what is left is the parse under CPU
// load (read -> parsed p99 138-183 ms) and the file's own statements
// reading cold pages while the linker and the structure cache's save read
// and write beside them (begun -> written p99 131-794 ms; its own nodes by
// path and its edges written again are the slowest steps, p99 57-198 and
// 67-144 ms).
// Then the loop's background work gave way to the file jobs in flight
// (counted from the dispatch to the worker's end of the job): the reads
// of the linker and of the idle task wait while a job is in flight, and
// the cache save waits before it starts; each wait 500 ms at most, and
// none for 500 ms after one that ran out. The traces had shown the
// linker's runs (4-24 s, nearly all of it reads) beside most slow edits.
// The whole tree, one store, binaries alternated, 100 edits a run, a
// different first file each run, a machine kept at load 33-46 by builds
// beside (ms; pages: the main file's pages read during an edit, by every
// thread). First the reads waited inside their statements (from SQLite's
// progress handler, every thousand steps):
//                              load    median  p90      p99      worst      pages p90 / p99
//   before (4 runs)            33-42   37-98   133-290  210-480  269-557    1,053-1,358 / 2,122-11,027
//   inside statements (3)      35-40   62-71   176-239  482-666  621-1,539  143-288 / 441-1,303
// The pages read beside an edit fell four- to tenfold, the latency's tail
// did not follow: a statement paused midway held its snapshot of the WAL,
// and in two runs of three most checkpoints copied nothing (medians 0.03
// and 0.2 ms, against 9-15 before) while it waited; the slow edits' own
// statements (one read of a file's own edges took 1.3 s while both
// relinkers waited) and the parse (p99 143-195 ms) waited for the
// processor. The reads now wait before each statement, and only on a
// connection that holds no transaction (the checkpoints' medians 10-13 ms
// again); the same store, pairs run one after the other:
//                              load    median  p90      p99      worst      pages p90
//   before (4 runs)            27-68   34-95   108-271  220-594  257-719    1,386-2,061
//   before each statement (2)  30-50   34-45   105-125  168-189  173-230    319-501
//   the same, a build beside   35-51   313     1,004    2,388    2,543      1,288
// (that build, of this tree's tests, was started beside the run by
// mistake: the parse alone, no store in it, took a median of 62 ms
// against 8-19 in the other runs). Pairs without it: 44.6 / 125.0 /
// 188.7 / 230.3 against 52.8 / 253.0 / 594.2 / 655.4, and 33.5 / 105.2 /
// 167.5 / 172.7 against 34.3 / 108.4 / 220.0 / 257.3. Not within 50 ms at
// p99 on a machine at load 30-50: what is left is the edit's own parse and
// statements waiting for the processor.
// Then the processor time of one file's job itself (perf, at 499 Hz, on a
// tree of 6,090 files: fs/ext4, include and five driver and network folders
// holding the slowest files of the whole tree's runs; the same 100 edits
// and their 100 restores each run). The control-flow and def-use passes
// parsed the file a second time, since the watcher handed them no tree (the
// index of the whole tree did): 595 samples of the jobs' 2,448, as long as
// the first parse (563). And the write wrote every edge of the file again,
// though a C file's edges are mostly its control-flow edges, which a line
// put above them leaves as they were: that import, 214 samples. With the
// parse's tree handed to the passes and an edge stored as it would be
// written left out, 1,734 samples (passes 126, import 51). Runs at load
// 38-62 (builds beside), binaries alternated, the same files within a pair,
// CV_TAINT_INTERPROC=0 (which spares a run's end its refresh over every
// file, long after the edits) (ms):
//                              median  p90      p99      worst
//   small tree, before (3)     35-44   126-149  264-351  267-364
//   small tree, after (3)      32-37   105-118  182-207  202-368
//   whole tree, before then after:
//     before                   66.6    188.8    812.8    1,018.3
//     after                    57.6    139.2    316.1    1,118.0
//   after then before (2 pairs):
//     after                    70-124  228-294  427-567  438-1,366
//     before                   55-104  177-290  293-544  345-1,152
// read -> parsed p99 110-157 before against 72-97 after on the small tree,
// 106-221 against 69-149 in the three pairs on the whole tree; the edges'
// step of the write, median 5.7-6.6 against 2.9-3.8 on the small tree. On
// the whole tree the run that came second in a pair found the files' pages
// read by the first, and won whichever binary it was: the write's tail is
// cold reads there (the file's own nodes by path and edges by source, p99
// 50-178 ms each). Not within 50 ms at p99 at that load: what is left is
// those reads, the moved nodes' updates and the first parse, all waiting
// for a processor shared with 40 other runs.
// Then a file's write went in two commits: its symbols and every other
// row but its control-flow blocks and def-use variables first, with the
// passes that make those run only after that commit, then those rows. The
// first commit reads the file's ids from the path index alone and only the
// rows it compares from the table. The whole tree, one store, binaries
// alternated, 100 edits a run, a different first file each run, a machine
// kept at load 45-80 by the other runs and builds beside (ms):
//                              median   p90      p99      worst
//   before (4 runs)            67-121   174-369  604-998  896-1,312
//   after (4 runs)             44-214   103-1,036 283-2,058 368-2,085
//   the steps, p99:        begun -> written   read -> parsed   lock asked -> held
//   before                     496-863          101-147          21-301
//   after                      78-1,208         87-208           62-653
// (p99 run by run, in the order they ran: before 976, 604, 998, 738;
// after 306, 2,058, 333, 283. begun -> written medians 42-92 before, 22-27
// after but for one run at 118.) The edit's own write fell three- to tenfold in three runs of four;
// the fourth met a 52 s run of the linker of owed calls (9-31 s in the
// other runs) and its write read as slowly as before. What the split costs:
// the second commit holds the writer for a median of 35-130 ms (p99
// 547-947) right after the edit shows, so the next edit given to the same
// worker, or asking for the writer meanwhile, waits for it (dispatched ->
// taken worst 100-330 ms against 12-31; lock asked -> held p99 62-653
// against 21-301). Not within 50 ms at p99 at that load: what is left is
// the flow rows' commit in the way of the next edit (it could wait until
// the worker has no job and no writer is asked for), the linker's reads
// beside the edits, and the parse under load.
// Then a file's flow rows waited: its worker keeps them due while any file
// job is in flight (2 s at most), a newer edit of the file drops them, and
// their write rolls back when an edit comes meanwhile (asked between its
// steps; it did 1-8 times in 200 flow writes a run); the file's symbols
// move the graph generation as they commit. A store made the way a user
// gets one (the server's start-up index of the whole tree, 495 s at load
// 40, a 10 GB store just written and so mostly in the page cache),
// binaries alternated on it, 100 edits a run, a different first file each
// pair, a machine other runs kept at the load given (the one-minute figure
// at the start and end of the runs) (ms):
//                              load    median  p90     p99     worst   lock asked -> held p99
//   before (13 runs)           10-70   10-35   24-109  40-196  51-201  1.9-65.8
//   after (12 runs)            10-70   10-29   22-97   41-165  65-384  0-20.8
//   the six quietest pairs (load 10-19), p99, the first run of each pair first:
//     after, before            63.1, 50.1   165.2, 40.0   80.1, 49.9
//     before, after            45.7, 41.0   47.7, 64.2    80.3, 57.0
// (after: two runs with the deferral alone, eight with the background
// tasks niced as well, which was taken back, two as described.) The wait for
// the writer went down, its p99 within 21 ms in every run after; the
// latency's p99 did not: within 50 ms in 2 runs of 12 after, 5 of 13
// before, and in the quiet pairs the run that came first lost whichever
// binary it was (5 of 6: it read the edited files' pages cold). What is
// left is the parse (read -> parsed p99 23-112 ms: a file of top-level
// macro calls, such as drivers/clk/sunxi-ng/ccu-sun8i-h3.c, parses in 30 ms
// alone and twice over with its stretches read again piece by piece, 71 ms
// of processor time), the edit's own write reading cold pages (begun ->
// written p99 12-140 ms; 106 ms for a 3 KB file under tools/testing, its
// own edges read and written 42 ms each) and the scheduler on a machine at
// load 10-70 (written -> seen and taken -> read up to 33-89 ms in single
// edits).
// On a hard-linked subtree (drivers/clk, sound/soc/codecs, fs, include,
// kernel: 9,934 files, a 1 GB store, 2,714 files edited; disk did not allow
// a store of the whole tree that round), 100 edits a run, load 13-28, 10
// runs: read -> parsed p99 14.0-42.6 ms (median 26.4), edit visible p99
// 26.5-104.9 ms, within 50 ms in 6 of 10. A faster parse (the pieces read
// again taking over what the first tree read cleanly, and a cheaper
// recovery loop, not kept: it meant changing the parsing runtime) brought
// the parse's p99 to a median of 21.3 ms but not the edit's beyond the
// noise: its slowest edits were the write reading the file's own nodes and
// edges cold (begun -> written 40-95 ms) and the own-call linker beside it,
// and a parse of 10 ms alone took 40-60 ms in the watcher at that load.
// Then a store made as a user gets one (the server's start-up index of
// the whole tree, 278 s, a 10 GB store of which the page cache held 3.2 GB
// during the runs), watched unchanged by main first: 4 runs of 100 edits,
// load 29-32 (one-minute figure at each run's start and end): p99 99.0,
// 79.8, 174.1, 53.6 ms (medians 15.9-17.0). The tail was the write
// (begun -> written p99 26-142 ms; single steps of 110-120 ms rewriting the
// moved nodes of a small file, with the copy of the most called targets'
// rows that triggers keep beside them) and the parse under load (read ->
// parsed p99 31-48 ms). Then an edit's new symbols were committed first,
// beside the file's old rows, and the rest of its write (the moved nodes,
// the edges and recorded calls rewritten for their new lines, the shared
// copies, the stale nodes) in the next transaction on the same writer; the
// file's id stem was looked up beside the parse rather than after it (the
// first read of the file's pages). Binaries alternated on the one store,
// 100 edits a run, a different first file each run (ms):
//                              median     p90        p99         worst       runs within 50
//   load 17-35  before (4)     14.4-19.6  41.7-43.4  61.5-88.2   69.0-153.4  0
//               after (4)      10.8-17.4  28.4-41.8  48.8-73.6   55.0-123.6  1
//   load 9-20   before (6)     9.0-12.5   21.3-34.1  40.6-101.3  47.8-203.8  2
//               after (6)      6.3-9.1    14.8-25.9  29.1-41.9   29.2-72.6   6
//   load 5-11   before (2)     9.1-10.8   22.6-22.8  34.9-39.5   42.6-55.1   2
//               after (2)      5.7-6.0    14.5-14.6  19.4-24.4   19.6-32.0   2
// begun -> written at load 9-20: p99 1.4-4.9 after against 12.5-66.5
// before (medians 0.7-0.8 against 3.3-5.0); the parse's wait for the id
// stem's lookup, all runs: median 0.03-0.05 against 0.16-0.24, worst
// 4.4-17 against 4.6-45. Within 50 ms at p99 in every run at load
// 9-20, not at 17-35: what is left there is the parse waiting for a
// processor (read -> parsed p99 31-47 ms) and the rest of the previous
// edit's write holding the writer (lock asked -> lock held p99 12-40 ms
// after, 4-13 before: the rest's transaction comes right after the edit
// shows, and the bench's next edit 50 ms later).
// Then the rest of an edit's symbols write was left due while another
// file's job is queued or parsing (written with the file's flow rows once
// none is, or 2 s later; the file's next write or its removal takes it
// over), and writes that may wait give way inside their statements (from
// SQLite's progress handler) and before each row, not only between their
// steps: a step of the rest or of the flow rows on cold pages ("moved
// nodes updated" up to 843 ms, "edges put" 360 ms) had held the writer
// that long after the next edit asked. A store made as a user gets one
// (the server's start-up index of the whole tree, 56,163 files, 10.4M
// nodes, 676 s at load 30-38, a 10.5 GB store), watched unchanged once,
// 100 edits a run, a different first file each run, three binaries in
// rotation on the one store (before; the rest left due, giving way
// between steps; and giving way inside statements too), 80 runs at load
// 9-26 (the one-minute figure at each run's start and end) (ms; ranges
// over runs, the median run's figure in brackets):
//                      median       p90             p99                worst            within 50   lock asked -> held p99
//   before (27)        6.2-28.8     13.0-279.2 (39.0)  28.0-1,218.4 (149.8)  36.5-1,852.6 (214.5)  5          0.1-658.0 (76.6)
//   rest due (26)      7.3-25.8     17.0-345.1 (44.7)  36.9-877.2 (158.7)    68.1-1,521.3 (253.9)  2          5.0-430.1 (73.6)
//   and inside
//   statements (27)    6.1-20.7     17.5-121.5 (32.3)  29.9-352.2 (96.9)     54.8-1,745.1 (157.6)  4          2.0-228.3 (35.0)
//   of those, runs that reached load 17-26: before (12) p99 34.3-1,218.4
//   (162.0), 3 within 50; inside statements (13) 49.8-352.2 (95.3), 1.
// An earlier stretch of the same session, load 15-36 and a disk kept busy
// by a second whole-tree index: before (16) p99 77.0-1,162.7 (187.2),
// rest due (10) 107.8-522.3 (285.6), inside statements (7) 62.7-1,550.2
// (368.3); none within 50. Leaving the rest due alone did not help: a rest
// that gave way between steps was rolled back with most of its work done,
// and written again later whole, often forced (a worker keeps one file's
// rows due, and writes the older one without giving way when another
// comes; or the 2 s bound ran out) right when the next edit came (with
// either binary: one forced rest held the writer 1.4 s). Giving way
// inside statements halved the writer's wait at p99. Not within 50 ms at p99: what is left is the
// bench's own write and rename and their inotify events under the disk's
// load (written -> seen p99 over 50 ms in 9 of 27 runs after), the parse
// (read -> parsed p99 median 35), the edit's own write on cold pages
// (begun -> written p99 median 33) and the writes that cannot give way:
// those forced as above, and the own-call linker's write transactions
// (up to 456 ms).
// Then the bench's own write and rename were timed apart (written ->
// renamed) from the wait for the event (renamed -> seen), and the latency
// is printed from the rename's return too. A store made as a user gets one
// (the server's start-up index of the whole tree, 56,163 files, 10.4M
// nodes, 367 s at load 11-17, a 9.9 GB store), watched unchanged once,
// 100 edits a run, a different first file each run, binaries alternated
// on the one store, 156 runs at load 2-36: renamed -> seen p99 0.1-10.4
// ms (median run 1.7), written -> renamed p99 0.7-275 ms (median run 30),
// over 50 ms in 64 runs, single writes up to 692 ms. What seen waited on
// was the bench's write and rename (ext4 flushes a file renamed over
// another before the rename returns), not cvn.
// Of the edits whose own write was their largest step, 30 of 33 spent it
// inserting the one new function ("write: new nodes put"): about 3 pages
// (its key's leaf, its name's, its entry in the target copies' index on
// source) read cold one after the other, 50-150 ms each on that disk.
// The wait for the writer was then shortened twice. Writes that may give
// way are asked every 16 steps of SQLite's machine instead of every 1,000
// (a flow-row write had run on 100-300 ms after an edit asked); and the
// flow-row writes that could not give way (96-133 a run pushed out of a
// worker by its next file's, 0-10 past their 2 s bound, each holding the
// writer 60-3,800 ms) give way to an edit that asks for the writer and are
// written right after it (past the bound until four times it; pushed out
// at most 16 times of 500 ms, and only while no job waits for that worker).
// Runs by the higher of the load at start and end (ms; p99 ranges over
// runs, the median run's in brackets; within 50 = runs with p99 <= 50;
// from the rename = p99 from the rename's return):
//                           runs  median       p99                    within 50  from the rename  lock asked -> held p99
//   the first alone, load 11-36:
//   before                  17    7.0-32.6     25.1-1,934.7 (114.8)   2          (95.6), 2        (67.2)
//   asked every 16 steps    17    8.4-32.1     31.0-1,853.7 (163.7)   2          (127.9), 4       (51.6)
//   both, load 2-20:
//   before                  24    7.2-20.4     25.7-907.3 (38.0)      15         (35.8), 18       (15.6)
//   and forced rows yield   24    6.7-13.7     27.8-116.2 (41.6)      17         (37.2), 19       (10.3)
//     of which load 2-15:   before 21 runs, 15 within 50, p99 (34.2);
//                           after 21 runs, 16 within 50, p99 (39.8)
// (runs with p99 over 100 ms: 6 of 24 before, 2 of 24 after; over 200: 4
// against 0). A first form of the yield, whose worker waited for other
// edits while its own next edit was queued, was worse at load 11-27: 13
// runs, p99 (100.0), 1 within 50, against 14 runs (72.8), 6. Keeping up to
// eight files' flow rows per worker instead of one was tried and dropped:
// more of them reached the 2 s bound together and were forced in clusters.
// Within 50 ms at p99 in about two runs of three on a quiet machine, not
// at load 15-36: what is left is the edit's own first commit reading the
// new node's pages cold, the parse of big files and the id stem's cold
// lookup beside it (read -> parsed p99 25-165 ms), the own-call linker's
// write transactions (up to 640 ms) and the bench's own write and rename.
// Then the leaves an edit's first commit looks up for its new function
// (the node table's at the new id, the name index's at the new name, the
// frequent targets' copy joined to the id, the recorded calls' name index)
// were read ahead, side by side on readers, beside the parse: the file's
// stored ids through the index on paths from the job's start, the new
// symbols' leaves once the parse gives them. A store made as a user gets
// one (the server's start-up index of the whole tree, 517 s at load 8-23,
// a 10.4 GB store), watched unchanged once, 100 edits a run, a different
// first file each run, binaries alternated on the one store (ABBA), with
// CVN_BENCH_TREE_INDEXED=1 (without it each run's start took in again
// every file the earlier runs had put back, 500-3,000 of them, and linked
// them beside the edits), 70 runs at load 7-70, by the higher of the load
// at start and end (ms; ranges over runs, the median run's in brackets):
//                          runs  median      p99                   worst                within 50  begun -> written p99  read -> parsed p99
//   load 7-14   before     10    8.8-18.6    34.8-414.8 (168.2)    67.2-581.1 (211.4)   2          (26.9)                (35.7)
//               read ahead  9    8.6-12.0    37.6-389.3 (93.2)     62.0-657.3 (167.6)   2          (24.5)                (28.3)
//   load 14-23  before      4    11.6-17.8   86.7-266.6 (118.5)    97.8-389.8 (284.5)   0          (39.5)                (46.0)
//               read ahead  4    10.3-15.5   35.8-1,112.2 (98.1)   96.3-1,872.5 (112.7) 1          (26.1)                (48.6)
//   load 21-70  before     21    12.0-22.1   60.3-963.3 (121.6)    74.1-1,009.9 (213.3) 0          (32.2)                (47.0)
//               read ahead 22    11.1-30.5   39.2-722.0 (182.6)    51.7-4,137.9 (196.8) 1          (29.1)                (65.7)
// In the two slowest edits of each run the put of the new function took a
// median of 44.8 ms before (16 of 37 over 50 ms, worst 324) and 17.9 after
// (11 of 31, worst 609, when the read-ahead itself met a stalled disk). The
// run's p99 did not follow within the noise of a disk other runs kept
// saturated: the two slowest edits' largest step was the bench's own write
// and rename (25 before, 18 after), the parse with the id stem's lookup (17,
// 21), the edit's write (13, 11) and the wait for the writer (9, 14); and
// above load 20 the stem's lookup, one cold read beside the read-ahead's,
// waited longer (read -> parsed p99 median 65.7 against 47.0). What is
// left: the write needs the file's leaf of the index on paths and its own
// rows' leaves (the stem's lookup reads the first of those), so on a disk
// that saturated one cold read, 50-130 ms, stays on every cold edit's
// path however the reads are laid side by side; and the writes that cannot
// give way, and the bench's write and rename. The read-ahead was not kept:
// no gain in the runs' p99 beyond the noise, and a slower parse above load
// 20. Keeping the pages of recently edited files in memory is what could
// take that cold read off the path.
// Then the bench's own choice was looked at: each run edits 100 files
// no earlier edit of the run touched (a stride over 30,114 files), never
// one twice, where a developer edits the same few over and over; so the
// same runs were made with CVN_BENCH_REPEAT_FILES=5 too (five files, 20
// edits each). Those found the pages the edit's write needs as the last
// edit of the file left them (begun -> written p99 of the median run
// 6-11 ms with each binary, against 55-77 in the bench's own order): the
// writer's page cache and the system's hold them, nothing more is needed
// to keep them. What is left in that order is the bench's own write and
// rename over a file it replaced a few edits before (written -> renamed
// p99 9-297 ms) and the parse. The
// writes of the own-call linker's groups, and then of the idle
// relinking's, were made to give way inside their statements to an edit
// that asks for the writer, as the flow rows' do (rolled back, and matched
// and written again once no edit asks, 16 times at most). A store made
// as a user gets one (the server's start-up index of the whole tree, 777
// s at load 27-45, a 10.5 GB store), watched unchanged once, binaries
// alternated on it, 100 edits a run, a different first file each run,
// CVN_BENCH_TREE_INDEXED=1, runs by the higher of the load at start and
// end (ms; ranges over runs, the median run's in brackets; within 50 =
// runs with p99 <= 50; from the rename = the median run's p99 from the
// rename's return, and runs within 50 by it):
//                                 runs  median      p99                   within 50  from the rename
//   the bench's order, load 16-30:
//     before                      9     6.0-21.7    21.3-1,135.2 (184.7)  2          (106.2), 2
//     both give way               7     8.7-16.5    43.5-668.7 (162.8)    1          (65.0), 1
//   five files over and over, load 16-30:
//     before                      7     4.7-17.5    20.4-232.9 (196.1)    3          (38.5), 5
//     both give way               8     6.5-15.5    47.5-112.5 (94.3)     1          (26.1), 7
//   the linker alone giving way, both orders, load 20-52:
//     before                      13    7.9-23.3    28.9-308.9 (139.1)    1          (56.2), 5
//     the linker gives way        13    7.3-23.8    58.5-404.1 (169.9)    0          (64.0), 5
// The targeted step, over every run of the session: the five slowest
// edits of each run waited for a write of a linking group 20 times in 50
// runs before (19 of the own-call linker's, 13.8-330.2 ms), 10 times in 33
// runs with the linker giving way (4 of them the idle relinking's, up to
// 203.9 ms), and twice in 16 runs with both (0.1 and 39.1 ms). The
// runs' p99 did not follow beyond the noise: the largest steps of the
// slowest edits were the bench's own write and rename, the edit's write
// reading the cold pages of a file never edited before (begun -> written
// p99 of the median run 55-77 ms in the bench's order), and flow rows
// pushed out of a worker by its next file's, written while the worker's
// next edit waited (dispatched -> taken up to 3,880 ms before, 1,778
// after). Keeping those rows back for the worker's next job (up to four
// files' at once) was tried and dropped: in the bench's order at load
// 30-49, 10 runs each, p99 54.5-392.1 (167.1) against 92.8-271.0 (135.2)
// before, the kept rows forced in clusters once four were kept (one edit
// waited 1,478 ms for them). Within 50 ms at p99 in few
// runs of either order on this machine (load 16-53, a disk other runs kept
// busy); from the rename's return within it in 7 of 8 runs of five files
// over and over.
// Then the flow rows pushed out of a worker by its next file's were
// written on a thread of the worker's own (still giving way to every edit
// that asks for the writer, the worker's own next one among them), as
// were rows kept past their 2 s bound, up to four files' held at once; a
// write that gives way does so while it waits for the store's writer too.
// A store made as a user gets one (the server's start-up index of the
// whole tree, 687 s, a 9.9 GB store), watched unchanged once, binaries
// alternated on it (ABBA), 100 edits a run, a different first file each
// run, CVN_BENCH_TREE_INDEXED=1, runs by the higher of the load at start
// and end (ms; ranges over runs, the median run's in brackets; within 50 =
// runs with p99 <= 50; from the rename = the median run's p99 from the
// rename's return, and runs within 50 by it):
//                               runs  median      p99                  within 50  from the rename
//   the bench's order, load 16-30:
//     before                    11    9.3-24.0    79.5-594.4 (169.1)   0          (128.9), 0
//     after                     12    8.2-16.8    51.4-322.0 (162.8)   0          (78.8), 2
//   the bench's order, load 28-40:
//     before                    8     11.3-30.0   69.3-815.7 (290.0)   0          (135.3), 0
//     after                     8     9.8-30.7    44.2-356.8 (125.2)   1          (83.1), 2
//   five files over and over, load 15-29:
//     before                    13    6.1-18.4    28.3-267.9 (93.9)    2          (32.3), 8
//     after                     13    6.2-14.5    20.6-278.4 (102.0)   3          (26.1), 11
//   five files over and over, load 26-40:
//     before                    7     11.0-22.2   77.0-376.6 (124.4)   0          (45.9), 4
//     after                     8     10.1-27.0   73.6-168.4 (125.2)   0          (38.5), 6
//   load 9-15, both orders: before 10 runs, p99 32.7-225.2, 5 within 50;
//   after 9 runs, 31.0-331.9, 2 within 50 (their slowest edits: the
//   bench's own rename, up to 499 ms, and one cold write of 222 ms).
// The targeted step, the wait of an edit for its worker (dispatched ->
// taken, the worst of each run): before, over 100 ms in 6 of 25 runs of
// the bench's order (up to 1,455) and 1 of 24 of five files (381); after,
// in 1 of 25 (139) and none of 25 (worst 72). It had been the largest step
// of 8 of the 98 slowest edits (the two of each run) before, none after;
// what those edits' largest steps are now: the bench's own write and
// rename (64 of 100), the edit's own write reading cold pages (19; "new
// nodes put" on pages of the node table, the name index and the target
// copies' index that no earlier edit read, up to 424 ms) and the parse
// with the id stem's cold lookup beside it (13). Not within 50 ms at p99
// at this load in the bench's order; from the rename's return within it in
// 21 of 25 runs of five files over and over (16 of 24 before).
// Then the structure cache's save was looked at: of the five slowest edits
// of each run of the binary before, 30 of 100 ran beside it (one of the two
// slowest in 16 of 21 runs), its 69 MB of text written whole and flushed
// at the end, 0.8-1.7 s a save, every cold read of the store queued behind
// the flush. The save was made to go to the disk 2 MB at a time, each piece
// waited for before the next and the loop's give-way to the file jobs in
// flight before each; and a file's write was made to read its own ids from
// the index on paths around its blocks' and variables' entries rather than
// through them (fs/ext4/inode.c: 125 of its 3,602 entries; a cold read of
// them 24 pages before, 9 after). A store made as a user gets one (the
// server's start-up index of the whole tree, 586 s, a 9.9 GB store),
// watched unchanged once, binaries alternated on it (ABBA), 100 edits a
// run, a different first file each run, CVN_BENCH_TREE_INDEXED=1, runs by
// the higher of the load at start and end (ms; ranges over runs, the
// median run's in brackets; within 50 = runs with p99 <= 50; from the
// rename = the median run's p99 from the rename's return, and runs within
// 50 by it):
//                               runs  median      p99                  within 50  from the rename
//   the save in pieces alone, the bench's order, load 20-36:
//     before                    6     15.6-35.7   102.3-433.3 (216.5)  0          (205.0), 0
//     after                     6     16.2-43.8   80.6-343.7 (251.3)   0          (249.7), 0
//   both, the bench's order, load 9-28:
//     before                    7     9.4-19.2    47.1-241.1 (107.4)   1          (73.0), 1
//     after                     6     12.7-34.3   191.1-340.7 (216.8)  0          (130.5), 0
//   both, the bench's order, load 27-41:
//     before                    4     15.6-18.4   143.4-296.8 (151.5)  0          (132.1), 0
//     after                     6     17.2-42.6   47.3-750.1 (236.6)   1          (179.0), 1
//   both, the bench's order, load 39-55:
//     before                    3     20.4-31.1   253.8-287.4 (268.5)  0          (217.4), 0
//     after                     2     21.3-27.6   182.8-275.2 (182.8)  0          (166.6), 0
//   both, five files over and over, load 11-17:
//     before                    4     6.9-13.9    49.1-192.5 (61.5)    1          (25.9), 3
//     after                     4     6.0-12.3    19.6-118.4 (35.6)    2          (20.0), 4
//   both, five files over and over, load 20-28:
//     before                    4     13.1-24.5   45.2-588.7 (62.5)    1          (38.5), 3
//     after                     4     7.9-15.4    38.8-119.1 (85.8)    1          (25.0), 4
// The targeted step went: the save was beside 3 of the 30 slowest edits of
// the runs with it in pieces. The runs' p99 did not follow: in the bench's
// order it was higher with both changes in five of the seven ABBA blocks,
// the wait for the store's writer longer (lock asked -> lock held p99 of
// the median run 6.8 ms before, 126.7 after, over the last twelve runs, at
// load 9-37), and checkpoints beside the slowest edits twice as often (14
// of 70 against 7 of 100). A save spread over seconds of small flushed
// pieces leaves the disk busy for longer than one burst did; that the
// checkpoints' and the background writes' flushes wait behind those pieces
// is likely, not shown. The save in pieces was taken out again; the read
// of the file's ids around its blocks is kept (its step, "write: own
// nodes read", has the same p99 with or without it on the bench's files,
// few of which hold enough blocks for the pages it spares to count). Not
// within 50 ms at p99 in the bench's order at this load; from the rename's
// return within it in 8 of 8 runs of five files over and over with both
// (6 of 8 before). The final binary (the read around the blocks alone)
// against the one before, one ABBA block on a quiet machine (load 5-9),
// the bench's order: p99 47.1 and 45.1 against 42.7 and 33.4 (medians
// 9.2, 9.3 against 9.0, 8.0): within 50 ms at p99 with both, the
// difference inside the noise.
// Then the slow edits' company was counted again (the five slowest edits of
// each run, a step beside one counted when 5 ms or more of it fell within
// the edit), on a store made as a user gets one (the server's start-up
// index of the whole tree, 687 s at load 20-40, a 10.4 GB store), watched
// unchanged once, binaries alternated on it (ABBA), 100 edits a run, a
// different first file each run, CVN_BENCH_TREE_INDEXED=1. The largest
// step of the 80 slowest edits of the first 16 runs (load 24-55): the
// edit's own write on cold pages (19), the bench's own write and rename
// (25), the parse with the id stem's cold lookup (23); beside them the flow
// rows' writes (43), the structure cache's save (33) and a checkpoint (8).
// First a checkpoint that is only asked for was made to wait while a file
// job is in flight (at most 500 ms, looking every 5 ms; one a transaction
// waits for goes at once): at load 27-55, 8 runs each, p99 143.4-540.4
// (170.6) against main's 80.1-278.2 (162.2), begun -> written p99 of the
// median run 93.9 against 41.3; checkpoints beside 3 of its 40 slowest
// edits against 5. Not kept. Then the save was held until the edits
// pause (no file job in flight or queued for 1 s, at most 30 s; it had
// waited for a moment with no job in flight, 500 ms at most), at load
// 15-22 (ms; ranges over runs, the median run's in brackets; from the
// rename = the median run's p99 from the rename's return, and runs within
// 50 by it):
//                               runs  median      p99                  within 50  from the rename
//   the bench's order:
//     before                    8     10.2-22.5   55.1-629.6 (151.2)   0          (97.4), 1
//     save held                 8     8.0-27.0    53.8-323.8 (140.5)   0          (87.3), 2
//   five files over and over:
//     before                    4     9.2-24.3    77.1-241.9 (81.5)    0          (32.3), 4
//     save held                 4     10.3-16.8   128.6-266.8 (128.9)  0          (34.2), 3
// The targeted step went: the save ran beside none of the 60 slowest edits
// of the runs with it held (14 of 60 before). The runs' p99 did not follow
// beyond the noise: in five files over and over the bench's own write and
// rename was the largest step of 33 of the 40 slowest edits with either
// binary, and in the bench's order the slow edits' largest steps stay the
// parse with the stem's cold lookup (15 of 40), the bench's write and
// rename (12) and the edit's own write on cold pages (10), with flow rows
// written beside 20 of them. Kept: a save in a pause of the edits costs
// nothing, and a kill meanwhile only leaves the next start's check a few
// more files to read again. Not within 50 ms at p99 on this machine (load
// 15-55, a second whole-tree store beside it).
// Then the twenty slowest edits of each run were taken apart
// (CVN_BENCH_SLOWEST=20; CVN_BENCH_EDIT_LIST keeps every edit's steps, for
// pooling runs edit by edit), on a store made as a user gets one (the
// server's start-up index of the whole tree, 719 s at load 10-32, an 11.3
// GB store), watched unchanged once, 100 edits a run, a different first
// file each run, CVN_BENCH_TREE_INDEXED=1. The binary before, 6 runs at
// load 9-14 right after the index: p99 28.6-88.4 ms, within 50 ms in 5 of
// 6. The largest step of its 120 slowest edits was the parse (read ->
// parsed, 97), the edit's own write (13), the bench's write and rename (5),
// the wait for the writer (1: the worst edit, 351 ms, waited 338 ms for a
// flow-row write whose read of its own nodes took 384 ms beside a 394 ms
// checkpoint). Within the parse: the syntax tree and records (a mean of
// 10.7 ms in those edits; a file parses two to three times slower in the
// watcher than alone: drivers/iommu/intel/svm.c 30.8 ms against 10.1 for a
// first parse in c_parse_bench and 5.2 for its best of five), the wait for
// the id stem's cold lookup (15-38 ms in the small files among them, each
// beside a checkpoint) and the per-file passes (3-7 ms of a large file).
// Over the 32 runs after (load 9-24) the largest step of the binary
// before's 320 slowest edits: the parse 184, the bench's write and rename
// 66, the edit's write 50, the writer's wait 10.
// Two mends were tried, neither kept. Writes that may wait (flow rows, the
// rest of a file's symbols) reading their own rows on a reader before they
// take the writer: inside the transaction those reads were not cold (own
// nodes read, median 4.6 ms with it against 2.2-2.8 without: the pages
// were in the page cache), and the reading ahead cost 10-16 ms of processor
// time a write. Then an edit's new symbols committed before the per-file
// passes ran (their rows written with the rest of the file's symbols), with
// the file's stored ids read beside the parse and the stem's lookup: ABBA
// on the one store, runs by the higher of the load at start and end (ms;
// ranges over runs, the median run's in brackets; within 50 = runs with
// p99 <= 50; from the rename = the median run's p99 from the rename's
// return, and runs within 50 by it):
//                               runs  median      p99                    within 50  from the rename
//   the bench's order, load 9-15:
//     before                    6     8.1-18.6    26.4-148.6 (40.9)      3          (34.7), 5
//     symbols first             4     7.1-11.5    28.7-168.8 (34.4)      3          (33.7), 3
//   the bench's order, load 15-20:
//     before                    6     8.0-19.4    37.3-291.5 (50.5)      2          (46.7), 4
//     symbols first             9     7.9-31.9    24.3-3,573.0 (62.1)    2          (55.8), 3
//   the bench's order, load 20-24:
//     before                    4     11.4-18.7   43.6-308.3 (47.6)      2          (44.4), 2
//     symbols first             3     12.2-24.6   68.5-320.1 (145.8)     0          (143.8), 1
//   five files over and over, load 10-15:
//     before                    8     6.0-13.5    16.0-185.7 (24.9)      5          (19.9), 7
//     symbols first             8     5.6-10.7    14.4-206.0 (21.1)      7          (19.8), 8
// Pooled edit by edit, the bench's order (800 edits each, load 9-24): read
// -> parsed median 5.0 against 5.6, p99 63.8 against 51.9; the wait for the
// writer p99 46.2 against 16.1 (the rest was now a transaction of its own,
// after the passes). Five files over and over (800 each): from the rename
// p99 32.2 against 28.2. The passes went off the edit's path; its tail did
// not follow, and the wait for the writer rose at load 15-24. (The run at
// 3,573 ms met a stalled disk: a worker waited 7.2 s for room among the
// rows pushed out to its flow-row writer, whose reads took 0.5 s each.)
// Within 50 ms at p99 on a quiet machine (load 9-15) in half the runs of
// the bench's order and most of five files over and over, from the
// rename's return in most of both; not at load 15-24. What is left at the
// tail: the parse under processor load, cold reads beside checkpoints (about
// 60 a run, up to 400 ms each) and the bench's own write and rename.
// A lead, measured once and not kept: the checkpoint thread at the idle I/O
// class (Linux's ioprio_set; mq-deadline serves the classes in order) for
// the checkpoints only asked for, the normal class for one a writer waits
// for. ABBA, 8 runs each, load 22-34, the bench's order: p99 46.7-204.2
// (57.5), 1 within 50, against 66.8-383.5 (85.6), 0; pooled over 800
// edits, p99 115.3 against 171.4, from the rename 88.5 against 146.5, begun
// -> written 27.0 against 84.0 (the edit's own cold reads no longer queued
// behind a checkpoint's flush). Five files over and over, 4 runs each, load
// 23-34: p99 29.3-136.8 (40.7) against 21.8-34.0 (24.1), pooled from the
// rename 39.6 against 25.5, its parse slower too, which the I/O class does
// not touch: load, or not. Not kept unmeasured on the start-up index, whose
// load asks this thread for its checkpoints and for the drain of its WAL.
//
// Then the parse itself, taken apart by the scheduler's own counts (each
// traced span now carries its thread's time run, time waiting for a
// processor and page faults). Over 24 runs of the binary before (the
// bench's order, load 8-29), the parse's tree and records step: 32.2 s of
// wall time, 19.0 s run, 7.9 s waiting for a processor (25 %; 40 % at
// load 20-29, 7 % at 8-15), page faults negligible (about 14 a parse).
// Alone (c_parse_bench, the 100 files of one run, load 15) the same files
// parse in 347 ms; in the watcher (each file parsed for its edit and again
// when it is put back, halved) they ran 398 ms and took 565 ms: the
// slowness is mostly the wait for a processor, which under load grew with
// the process's own threads beside the parse (the previous edits' flow
// rows, about 7 s of processor time a run, and the linking of calls,
// about 6 s), since the scheduler shares a processor among a session's
// threads. The
// mend: an edit is under way from the read of its file, not from its
// first write, so that the pushed-out flow rows and the linking's reads,
// which gave way only to an edit's write, step aside from its parse too,
// and flow passes wait before they start rather than run and give way.
// ABBA on one whole-tree store (56,273 files), runs by the higher of the
// load at start and end (ms; ranges over runs, the median run's p99 in
// brackets; within 50 = runs with p99 <= 50; from the rename = the median
// run's p99 from the rename's return, and runs within 50 by it; pooled =
// every edit of the band's runs):
//                         runs  median     p99                  within 50  from the rename
//   the bench's order, load 8-15:
//     before              11    7.7-18.2   30.0-167.6 (71.0)    4          (39.7), 6
//     under way           6     7.3-11.3   27.8-130.2 (34.7)    3          (33.8), 3
//   the bench's order, load 15-20:
//     before              6     11.6-25.1  38.2-136.2 (44.5)    3          (41.7), 3
//     under way           6     9.8-12.2   49.7-212.8 (53.0)    1          (51.7), 2
//   the bench's order, load 20-29:
//     before              7     11.4-50.8  38.4-687.3 (91.6)    1          (91.3), 2
//     under way           4     10.4-22.8  38.7-982.1 (42.4)    2          (38.1), 2
//   five files over and over, load 5-15:
//     before              10    6.5-32.4   17.8-205.2 (26.9)    6          (22.0), 9
//     under way           5     5.9-14.7   17.8-79.5 (21.4)     3          (21.1), 5
//   five files over and over, load 15-19:
//     before              4     7.5-36.7   57.0-276.6 (73.8)    0          (31.9), 2
//     under way           5     8.5-13.2   24.5-86.1 (29.2)     4          (27.1), 5
// Pooled, the bench's order (2,400 edits before, 1,600 under way): p99
// 217.7 against 143.5, from the rename 169.2 against 96.2, read -> parsed
// 59.8 against 46.7; the parse's wait for a processor 25 % of its wall
// time against 14 % (at load 15-20: 24 % against 12 %; 20-29: 40 %
// against 29 %). Five files over and over (1,400 and 1,000 edits): p99
// 157.6 against 45.2, from the rename 51.2 against 30.5, read -> parsed
// 39.7 against 26.1, the wait for the writer p99 11.8 against 0.0. The
// runs at load 15-20 of the bench's order are the exception (median run
// 53.0 against 44.5), and a worker's wait for room among its pushed-out
// rows (about 60 a run, as before) was 16.0 s a run against 12.5. Kept.
// The checkpoints at the idle I/O class measured again (this time a load's
// checkpoints, the drain of its WAL and one a writer waits for at the
// normal class, the watch's own at the idle one), in the same rotation:
// alone, the bench's order 20 runs, median run p99 77.1 (5 within 50),
// pooled p99 112.3, begun -> written p99 36.2 against 59.7 before; five
// files over and over 10 runs, (43.2), 5 within 50, pooled 89.0. With the
// edit under way (16 and 10 runs): the bench's order (45.1), 9 within 50,
// pooled 178.0 (a run whose worker waited 5.4 s for room among its
// pushed-out rows), begun -> written p99 76.4 against 53.9 without it;
// five files (34.6), 7 within 50, pooled 178.8 against 45.2. A start-up
// index of fs/ (1,897 C files) took the same with it (20.2 s against 20.3,
// the WAL's peak 617 MB against 620, drained within 0.6 s of its peak).
// It won against the binary before, not on top of the edit under way:
// not kept. With the edit under way, within 50 ms at p99 in 6 of 16 runs
// of the bench's order (the median run 34.7 at load 8-15, 53.0 at 15-20,
// 42.4 in the four at 20-29) and 7 of 10 of five files over and over
// (all 10 from the rename's return): the target is not met reliably.
//
// Then the worker's wait for room among its pushed-out flow rows was
// looked at. A store made by the index run of the whole tree (56,273
// files, 458 s at load 55-77, a 10.6 GB store), binaries rotated on it,
// 100 edits a run, a different first file each run, and the store's pages
// dropped from the page cache before each run of the last rotation. With
// the binary before, 59-62 such waits a run, nearly all in the bench's own
// restore at the end (100 files written back at once, after the measured
// edits); none beside any run's slowest edits here. The seconds-long ones
// come when the write in front of the writer's four gives way to edits 16
// times, up to 500 ms each, before it goes through: the worker waited in
// the hand-over with its own job still in flight and its next edit queued.
// A worker now keeps those rows itself while the writer has no room and
// writes them once no job is in flight, waiting only past a bound on what
// it keeps: 6-14 waits a run with eight files' rows kept (the binary
// measured below), 29 in a run with four (the bound kept, for the memory
// those rows hold in a burst), all in the restore. Two runs had ended with an
// edit never seen, both the bench's own: net/netfilter/xt_dscp.c folds into
// xt_DSCP.c's id stem (stored under a stem of its own, where the bench's id
// was never found) and tools/testing/selftests/arm64/tags/ is a folder the
// tree's .gitignore leaves out ("tags", for ctags): the edited files now
// come from the index's own walk, without such files. Runs by the higher
// of the load at start and end (ms; within 50 = runs with p99 <= 50):
//                                  runs  median run's p99 by load: 6-15  15-20  20-30  30-60  within 50
//   the whole session:
//     before, the bench's order     48                          20.5  22.6   26.3   36.1   45
//     rows kept, the bench's order  44                          20.3  23.9   27.5   40.1   44
//     before, five files             19                                                     19
//     rows kept, five files          17                                                     17
//   the last rotation (cold page cache, a build at six jobs beside, load
//   11-40), pooled edit by edit:
//                                  runs  p99   worst  read -> parsed p99  the parse waiting for a processor
//     before                        29   28.1  66.8   17.5                16 %
//     rows kept                     30   28.8  105.4  19.0                22 %
//     and the linker waiting        30   26.3  58.2   18.0                19 %
// (the three slowest runs before: 53.2 at load 58, a parse at the top of a
// file's macros; 55.6, the bench's rename 30.8 ms with a worker's own flow
// rows read cold beside the edit's write; 50.4, a parse that waited 54 ms
// for a processor beside the own-call linker.) Two leads on the parse's
// wait for a processor were measured and not kept: the writer of pushed-out
// rows and the own-call linker at nice 10 (11 runs: the parse waited 34 %
// of its time against 25 % without), and the linker waiting between its
// groups while an edit is under way (above: inside the noise). Within 50 ms
// at p99 in every run with the rows kept, and in 45 of 48 before, at load
// 6-40; the runs of the last round at load 15-20 (median run 53.0) were not
// met again on this store. One more cost in an edit's own first commit,
// seen once in these runs: arch/alpha/kernel/io.c's 310 ms marking the
// users of its functions' names due (153 ms of processor time), since its
// functions defined twice carry their line in their ids and come back
// under new ones whenever a line above them moves.
// Then the binary of the merges after that round missed on the same
// store in 4 of 20 runs (p99 50.2-54.2 ms) where that round's binary met
// it in all. Not its C parse: over 2,020 of the tree's .c files
// (c_parse_bench, and perf over one pass of them) the head-macro passes
// went from 1.0 % of the samples to 2.6 %, and the seven slowest files of
// these runs parsed in the same time within the noise (ccu-sun4i-a10.c
// 75.7 against 75.8 ms). It was the first write of a file whose include
// nodes the store holds under ids an older binary made (an include text
// holding a capital or an underscore now carries a digest, about 1 % of
// the files; that round's binary predates it): its includes read as
// changed, and marking its folder's headers read every path of the
// project (56,000), 35-65 ms holding the writer, again at each try of a
// write that gave way (one file's 25 times in 1.5 s). That read now takes
// the paths under the source's folder alone. Also the first commit of a
// file with a function defined twice marked every caller of that name (a
// USB driver's dprintk, 70-125 ms on cold pages), though the rest of the
// write, which removes the old node, marks them again: they are left to
// the rest. Binaries alternated on the one store, 100 edits a run, both
// on the same files in each pair, load 4-27 (ms; runs with p99 <= 50):
//                       runs  median run's p99  within 50  at load 0-15  15-30
//   before               57   37.7              44         32 of 34      12 of 23
//   include read only    8    42.9              6
//   both changes         48   35.3              40         31 of 34       9 of 14
// (the last pairs had six parse loops beside them, load 13-17: p99
// 62.7-124.2 before, 25.6-74.6 after.)
// Not within 50 ms at p99 in every run: the misses of both are the parse
// waiting for a processor (fsl_qe_udc.c: 88.6 ms, 41.7 of it waiting; 27
// alone), a commit or the bench's own rename on a busy disk (90 and 58
// ms), and a flow-row write descheduled while it held the writer.
// Then the runs themselves were looked at: the runs of this bench had
// been started from the shell of the session that also ran the traces'
// tools, builds and parse loops, and Linux shares a processor among a
// session's threads as one group, where the daemon that serves a client's
// tools runs in a session of its own. On the store of the rounds before
// (the whole tree, 56,273 files), 100 edits a run, both sessions' runs on
// the same files in each pair, two busy loops in the session that started
// them, load 32-43: within 50 ms at p99 in 3 of 8 runs inside that
// session (p99 38.4-72.8, median run 63.4), in 7 of 8 in a session of
// their own (33.8-52.9, 39.8); at load 16-27, 6 of 6 either way (the bench
// moving itself out, 23.0-43.8, median run 32.6; kept in, 22.1-47.0,
// 39.5): the busy loops cost the runs beside them only while every
// processor had other work. The bench now runs in a session of its own
// (own_session.h; CVN_BENCH_SHARED_SESSION=1 keeps the caller's). So run,
// main's binary met 50 ms at p99 in 22 of 22 runs at load 16-43 (p99
// 25.9-47.1, median run 36.3; from the rename 19.4-44.9). Two mends were
// measured against it that way, 10-12 pairs each on the same files, and
// not kept, their runs inside the noise: the resolver's C header tables
// read as the loop starts rather than by the first linking run (which had
// read them beside the first edits: seconds of processor time), 11 of 12
// runs within 50 ms (24.4-68.2, median run 40.0) against main's 12 of 12
// (25.9-44.8, 35.7) at load 16-40, the linker's processor time a run
// unchanged (4.8-8.3 s against 5.1-8.2: the copies each linking run makes
// of the kept tables, and its reads, are most of it); and the own-call
// linker at nice 10, 9 of 10 (19.6-53.2, 37.2) against 10 of 10
// (29.6-47.1, 40.4) at load 38-43. Of main's 2,200 edits in those runs, 13
// took over 45 ms: 12 waited on the parse under processor load (read ->
// parsed; a macro-table clock driver parses in 50-90 ms even alone, most
// of it the grammar's error recovery and the second reading of what it
// lost), one on the bench's own write and rename. Of 1,200 edits run
// earlier inside the shell's session (its tools beside), 82 did, 14 of
// them waiting for the writer behind a flow-row write pushed out of its
// worker, which had given way to edits 16 times and then went through
// starved of processor time (60-120 ms): at this bench's pace, an edit
// every 60-70 ms, such a write seldom finds a gap it fits in.
// Then the own-call linker's processor time (perf at 499 Hz on its thread,
// 100 edits): a run copied the kept C header tables into itself (every
// header's include bindings, stems and paths, 20,000 headers) and freed
// them at its end, a sixth of its samples; the listing of the files (every
// header's id, every C source's path) was copied into each run too; and
// every run read again the includes of every C source of its callers'
// folders (a fifth of its samples). Runs now read the tables and the
// listing where they are kept, and keep the C sources' includes they read
// under the label the listing is kept by (any include or file node written
// moves it: an edit of a body does not). The processor time of one run, a
// file edited alone with the edits 2.5-3 s apart (12 edits, 15 runs each):
// median 119.5-139.5 ms before, 59.9-65.8 after (first run of the process,
// which makes the tables, aside). Over a whole run of this bench the linker
// is busy from the first edit to the last (its runs follow one another),
// so its time a run fell less: median 7,554 ms before, 6,135 after (12
// pairs, load 7-19) and 7,542 against 6,438 (10 pairs, load 13-22, five
// busy loops in sessions of their own beside). Binaries alternated on the
// one store, both on the same files in each pair (ms; within 50 = runs with
// p99 <= 50):
//                          runs  p99 (median run)      within 50  pooled p99  read -> parsed p99
//   load 7-19   before     12    12.7-58.7 (22.9)      11         27.9        14.2
//               after      12    12.9-93.7 (22.6)      11         33.3        17.2
//   load 13-22  before     10    15.7-47.7 (24.3)      10         27.1        16.6
//               after      10    17.7-40.9 (23.1)      10         28.9        19.1
//   load 15-29  before      8    24.4-243.9 (38.8)      6         71.5        29.5
//   (others' work)  after   8    25.6-53.3 (37.0)       7         41.1        27.6
// Inside the noise: in the first 22 pairs the run with the lower p99 was
// the new binary's in 13, the lower sum of parse times in 11; over all 30
// pairs, 28 runs within 50 ms after against 27 before, the slowest edit of
// every run that missed waiting longest on the bench's own write and
// rename on a stalled disk (68-263 ms). Of the 30 edits over 35 ms in the
// first 22 pairs, 19 waited longest on the bench's own write and rename (one of 93.7
// ms on a disk stall), 6 on the parse, 3 on the edit's own write, 2 on its
// commit showing. Kept: half the linker's processor time per run at no cost
// to the edits.
//
// Then the bench's own cost was taken off the clock: the new text is
// written beside the file and flushed (fsync) before the clock starts,
// which then runs from the rename's start (see the top of this comment).
// ext4 had flushed a file renamed over another inside the rename, so the
// write and rename of the rounds before took up to 263 ms on a busy disk;
// flushed first, the write took median 1.1 ms, p99 23-35, worst 191 (off
// the clock), and the rename median 0.4 ms, p99 8-10, worst 78-101 (on
// it: a journal commit of other runs' writes). Also the flow rows pushed
// out of a worker that have given way to edits 16 times go through in
// committed slices of 256 rows (the writer let go between slices to the
// edits that asked meanwhile) rather than hold the writer whole. The whole
// tree, the one store of the rounds before, 100 edits a run, binaries
// alternated on the same files in each pair, 34 pairs, load 7-36 (the last
// 10 with six busy loops of a session of their own beside) (ms; p99 of
// the runs, the median run's in brackets; within 50 = runs with p99 <= 50):
//                      from the rename's start    from its return         from the bench's write
//   before (34 runs)   17.1-52.7 (29.5), 32       16.8-50.8 (28.3), 33    19.7-122.5 (41.2), 22
//   sliced (34 runs)   19.2-69.2 (32.5), 33       18.9-66.0 (29.9), 33    22.5-163.2 (39.5), 27
// Pooled edit by edit (3,400 each): p99 37.4 before, 37.9 sliced; the
// wait for the writer over 5 ms in 12 edits before (worst 26.5) and 9
// sliced (worst 16.9); 20 writes went through in slices over the 34 runs
// (8-89 ms each, waits for the edits included). Inside the noise: the
// sliced writes are rare in this bench's order, and what the slowest
// edits wait on is the parse (read -> parsed the largest step of 35 of the
// 41 edits over 35 ms before, 37 of 51 sliced; p99 27 ms pooled, up to 78
// ms for a file of macro tables, about a third of it waiting for a
// processor), then the edit's own write on cold pages (3 and 8) and the
// rename (3 and 4). Within 50 ms at p99 from the rename's start in 65 of
// the 68 runs at load 7-36; the three that missed (52.7 and 51.2 before at
// load 25, 69.2 sliced at load 18: its worst edit read its own nodes cold
// for 73 ms) were not the writer's.
// Then each slow edit's company was counted thread by thread: every
// thread's time on a processor and waiting for one from right before the
// rename to the moment the edit showed ("threads in the edit" under each
// slow edit; CVN_BENCH_EDIT_LIST gains the busiest worker's and the other
// threads' shares). Under load the own-call linker ran through most slow
// edits: over the 30 slowest of three runs at load 17-33, 10.2 ms of
// processor time a slow edit against the edit's own worker's 9.1, which
// waited 8.6 ms for a processor (one edit of 37 ms: the linker ran 30.5,
// the worker 13.0 and waited 23.7). It gave way before each read
// statement only (31 times in a run of 100 edits), and one read or its
// matching between two reads outlasted an edit. It now also pauses inside
// its reads (SQLite's progress handler, on readers only) and every 32
// calls of its matching while an edit is under way, never while it holds
// the writer: 150 ms at most a pause, then 200 ms without (50-85 pauses a
// run). Binaries alternated on the one store, both on the same files in
// each pair, 32 pairs at load 9-45 (others' builds and ten busy loops of
// a session of their own beside some) (ms; p99 of the runs, the median
// run's in brackets; within 50 = runs with p99 <= 50):
//                   load 9-15              15-25                  25-45
//   before          18.8-49.1 (23.2), 10/10  16.1-40.1 (25.5), 9/9  14.5-88.7 (36.3), 11/13
//   pausing         17.3-49.5 (21.6), 10/10  19.2-26.2 (22.5), 9/9  22.7-49.4 (32.8), 13/13
// The lower p99 in 19 of the 32 pairs; pooled over 3,200 edits each, p99
// 37.3 before and 32.2 pausing, 12 edits over 50 ms against 5, read ->
// parsed p99 26.1 against 24.2. Over the 320 slowest edits of the pausing
// runs, the linker ran 5.9 ms a slow edit and the edit's worker 13.6. A
// pause after each of the linking's reads too (the processing of its rows)
// lost in 5 of 6 rounds of three: not kept. What the edits over 50 ms
// still wait on: the parse (4 of the 5: a macro-table clock driver that
// parses in 51 ms alone, the others under processor load) and the bench's
// rename on a stalled disk (1; before: 6 parses, 3 renames, 2 cold reads
// of the edit's own rows, 1 commit).
// Then the parse of a clock driver's macro tables was cut (see
// c_parse_bench.cpp): its lost stretch, read again piece by piece after the
// first parse, is read by up to four threads, and for a file of `static
// NAME(..."` tables its pieces are read from nothing beside the first
// parse. ccu-sun20i-d1.c edited 100 times a run (CVN_BENCH_REPEAT_FILES=1,
// FIRST 6235), binaries alternated (ms):
//                                   runs  load   median     p99
//   before                          8     10-32  67.0-72.2  84.9-117.7
//   threads on the stretch          4     10-28  49.0-59.0  77.7-82.0
//   and its pieces read ahead       4     10-27  44.2-58.6  68.4-81.5
// (the parse at load 10: median 42 ms, 40 of it on a processor, against 66
// and 64 before; at load 22-27 the threads reading ahead share the
// processor with the edit's worker, which then waited longer for one).
// The whole tree, 100 edits a run, binaries alternated on the same files
// in each pair (ms; p99 of the runs, the median run's in brackets; within
// 50 = runs with p99 <= 50; busy = ten busy loops beside, each in a session
// of its own, as other users' builds are: this kernel shares the processor
// between sessions first):
//                          pairs  before                     after
//   load 7-33               23    15.3-40.9 (26.5), 23/23    15.5-42.4 (21.7), 23/23
//   load 14-35, busy        24    18.0-64.6 (39.2), 19/24    21.2-51.1 (38.6), 23/24
// Pooled, 2,300 edits each at load 7-33: p99 30.9 -> 26.5 ms, 3 and 3 over
// 50 ms; 2,400 each busy: p99 46.9 -> 42.6, 20 -> 10 over 50 ms. Mostly
// noise: of the 2,323 files these runs edit, 11 read a stretch on several
// threads and one is read ahead, and the lower p99 was the new binary's in
// 17 of 23 pairs and 12 of 24. What the edits over 40 ms wait on is still
// the parse (the grammar's own work, slower under load), then the edit's
// own write on cold pages. The background threads (the own-call linker,
// the idle task, the cache saver, the flow-row writer) run as SCHED_BATCH
// lost: 1 run of 6 within 50 ms against 4 of 6 (load 23-37, busy), not
// kept.
// Then what the edits over 40 ms of busy runs wait on was counted (main's
// binary, ten busy loops beside): the parse was the longest step of 18 of
// 22 (1,300 edits, load 9-29), and in the three busy batches below main's
// 47 such edits had their worker run 12-16 ms on average and wait 33-36
// for a processor, while the process's other threads ran 7-12 ms beside
// it (the own-call linker's reads and matching first: this kernel gives a
// process's threads one share between them when the machine is full).
// Two ways of taking that share back were measured, 10 pairs busy each,
// and not kept: the linker and the idle task at nice 19 (7 of 10 runs
// within 50 ms against 7 of 10, pooled p99 49.5 against 47.3; an edit
// waited 49.9 ms for the writer the lowered linker held), and the
// linking's matching alone on a helper at nice 19, its writes left on the
// linker at the usual priority (9 of 10 against 10 of 10, pooled p99 37.2
// against 44.7; again 8 of 10 against 9 of 10, 46.0 against 43.9). Either
// cut the worker's wait in those edits (to 17.5, 26.8 and 20.7 ms against
// 32.5, 35.7 and 34.8) and halved the others' running, but two parses
// stood still for 119 and 211 ms, neither running nor waiting for a
// processor, while the matcher waited for one: most likely behind one of
// the store's own locks (the WAL index's, its memory's) that every reader
// shares. A thread of a user without privilege cannot be raised again once
// lowered, so no lowered thread may read the store the edits write. The
// matcher's 10 pairs at load 6-18 did not differ from main's (10 of 10
// within 50 ms each, pooled p99 20.1 against 18.6).
// Then the linker's own work was cut instead. perf over its runs (call
// graphs, 60 edits) had most of its reading in the nodes of every called
// name, read again at each run; now the names' nodes are kept between
// runs and brought up to date from the files written since, a kept C
// header listing is taken without copying its 20,000 paths, and a caller
// folder's C sources come from a listing kept by folder. Every read through
// the kept names was checked against the store in three runs of 100 edits
// (CVN_CHECK_KEPT_CALL_TARGETS=1): none differed. perf over the same 100
// files, before and after: the linker ran 5.9 and 5.5 s in all, most of
// it the first run's cold reading of the headers (as before); the restore
// of the 100 files at the end, relinked together, 1.76 -> 0.72 s. Pairs,
// the same files in each, busy = ten busy loops beside (p99 of the runs,
// the median run's in brackets; linker = its processor time per edit,
// the median run's, the first run's cold reading counted in):
//                     pairs  before                     after                      linker
//   load 9-12          5     15.3-20.2 (17.9), 5/5      13.4-22.0 (16.9), 5/5      67.3 -> 54.4
//   load 10-32, busy   10    20.8-45.5 (41.1), 10/10    16.5-53.4 (29.4), 9/10     59.0 -> 55.8
//   load 9-34, busy    10    18.6-54.1 (37.3), 8/10     20.5-38.6 (32.9), 10/10    64.0 -> 53.0
// (the first busy batch's after-binary lacked the header and folder
// listings). Pooled busy: p99 43.6 -> 41.1 and 47.2 -> 35.0 ms, edits over
// 50 ms 2 -> 5 and 7 -> 2. The slowest ten edits of each busy run waited
// 15.4 -> 12.0 and 14.2 -> 11.6 ms for a processor on average.
//
// Then the linker's own steps were timed ("links: ..." spans under the
// work over the run). One run of 100 edits on the whole tree, load 9-20,
// the linker's processor time by step (ms): the called names' nodes 1,000-
// 2,500 (most of it the first run's cold reads: 40 % of its samples waited
// for the disk, 28 % copied pages out of the system's cache), the FILE-
// node facts of every header a C caller includes 560-1,060 (read again by
// every group of every run), the includes of the C sources beside the
// callers and of the targets' sources 1,100-1,650 (their kept texts made
// into bindings again each group), the writes 500-640, the matching itself
// 250-330; the idle relinking read every name from the store again (up
// to 5.7 s a run when it ran beside the edits). The FILE nodes' facts and
// the C sources' bindings are now kept between runs (dropped with their
// file's write, and with any include written, as the texts were), and the
// idle relinking reads names through the kept ones. Same files, pairs
// run one after the other: the facts' step 1,064 -> 197 ms of processor
// time a run, the linker 6.2 -> 5.4 s (load 20); with the bindings kept
// too, 5.2-5.3 -> 4.3 s (two pairs at load 34-67). Ten busy loops beside
// (each in a session of its own), 10 pairs each, on a machine the other
// runs kept at load 14-86 (ms; p99 of the runs, the median run's in
// brackets; within 50 = runs with p99 <= 50):
//                                  main                      after
//   the facts kept, load 14-67     43.4-92.3 (56.5), 3/10    26.5-77.7 (56.6), 4/10
//   and the bindings, load 10-86   33.0-87.7 (52.8), 5/10    42.1-87.7 (54.9), 3/10
// Pooled, 1,000 edits each: p99 66.8 -> 66.4 and 62.4 -> 69.9. Inside the
// noise: the slow edits' worker ran 10-21 ms and waited 45-92 ms for a
// processor, with the linker running 1-8 ms beside it; at this load the
// edit's own parse and write waiting for a processor are the tail, which
// no cut of the linker reaches. Without the busy loops (load 34-77), 3 of
// 3 runs within 50 ms with either binary (p99 19.2-31.3 against 20.8-31.2).
//
// Then where an edit's processor time goes was measured (perf with call
// graphs over the bench, the whole tree's store, one large file edited 100
// times: eswitch.c, 57 KB): of the worker's time until the edit showed,
// the grammar's parse of the whole text 8 ms, the rest of the parse (the
// walk, the macro blanking, the flat list) 4, the file graph 1.3, the
// per-file passes 1.6 (the taint pass and its def-use walk most of it),
// the first commit 1.2; the write's other steps come after the edit shows.
// The parse is now made from the file's tree of its last parse, kept by
// its worker (the last 8 files, 512 KB of text at most; a tree holds 18-28
// times its text's bytes), when its errors are the old tree's moved by the
// edit and none lies beside the change; else from nothing as before. Over
// 5,050 edits of the 1,010 files of ten runs of this bench (the bench's
// own edit, a line put in or taken out mid-file, a brace put in, a
// function put at the end), 23 trees read from the old one differed from a
// parse of the text alone and the test turned all 23 down, taking 3,543
// others (1,006 of the 1,010 of the bench's own edit); those parses took
// 3.2 s against 13.8 s from nothing. eswitch.c edited 100 times, load 12:
// the parse step 10.8 -> 5.1 ms of processor time, the edit's p99 38.4 ->
// 13.8 ms (median 19.5 -> 12.2). Runs on the lead's store, binaries
// alternated (ABBA) on the same files in each pair, 100 edits a run, busy
// loops each in a session of its own beside, on a machine others' work
// kept at load 15-115 (ms; p99 of the runs, the median run's in brackets;
// within 50 = runs with p99 <= 50; lower = pairs whose run after had the
// lower p99; parse = the parse step's processor time over the runs):
//                                  runs  p99                   within 50  lower  parse
//   five files over and over, 25 loops, load 48-102:
//     before                       9     49.1-153.1 (90.5)     1                 1,785
//     kept trees                   9     40.0-122.1 (60.1)     2          7 of 9 1,021
//   the bench's order, 25 loops, load 23-116:
//     before                       8     89.7-210.1 (111.7)    0                 3,272
//     kept trees                   8     77.3-142.8 (115.3)    0          5 of 8 3,146
//   the bench's order, 10 loops, load 15-52:
//     before                       4     22.3-51.8 (32.5)      3                 1,690
//     kept trees                   4     27.6-37.7 (35.6)      4          2 of 4 1,599
//   the bench's order, 10 loops, load 83-89:
//     before                       3     51.8-54.2 (52.6)      0                 1,108
//     kept trees                   3     44.1-96.4 (48.4)      2          2 of 3 1,162
// The slow edits of the first five pairs of five files (load 48-95; the
// five slowest of each run): their worker ran a median of 11.8 ms and
// waited 67.5 for a processor before, 8.0 and 37.9 after. In the bench's
// order every edit is a file's first, so no tree is kept for it (only the
// putting back of the files at the end parses from kept trees): no change
// there beyond the noise. Not within 50 ms at p99 with 25 loops: at that
// load the slow edits' worker runs 8-14 ms and waits 40-90 for a
// processor; what is left on the path of a first edit is the grammar's
// parse itself, then the walk, the passes and the file graph.
// Then a first edit's processor time was taken apart (perf with call
// graphs over one run of 100 edits, the lead's store, no busy loops; the
// 80 edits before the putting back): the edit's worker ran about 5 ms an
// edit until it showed, the grammar's parse 31 % of it, the first commit
// 30 % (the file's ids read, the new node put, the names marked, the
// commit), the rest of the parse 16 %, the taint pass and its def-use walk
// 9 %, the file graph 5 %; the rest of the write after the edit showed
// took 3.3 ms more. Beside it the own-call linker ran twice the workers'
// time over the run (its first run's reads of the headers and the called
// names), and the bench's own question of the store every 0.5 ms about 1
// ms an edit, all on the one process's share of the processors. The
// threads each edit waits to be scheduled were counted too: the file
// watcher's, the dispatcher's, the worker's, the id stem lookup's (a
// thread made for each edit, which the worker waited for), the bench's.
// Two came off the path: each event now goes from the watcher's thread
// straight to its worker's queue (event_router.h), and the worker makes
// the id stem lookup itself when the lookup's thread has not begun by the
// end of the parse. And the bench now asks the store again only once a
// write of the process has committed (datalog::scope_commits) or 5 ms have
// passed, so that its waiting no longer takes the watcher's share (the
// step committed -> visible kept its median, 0.4-0.6 ms). The targeted
// steps, per run (p99): seen -> dispatched 0.1-29 ms before, 0.0 after; the
// worker's wait for the stem lookup 26-50 before (median run 42), 9-46
// after (21). Binaries alternated (ABBA) on the lead's store, the same
// first file in a pair, 100 edits a run, busy loops each in a session of
// their own, on a machine others' work kept at load 15-130 (ms; p99 of the
// runs, the median run's in brackets; within 50 = runs with p99 <= 50;
// pooled = every edit of the runs):
//                                 runs  p99                    within 50  pooled p99  over 50 ms
//   main's bench, 25 loops, load 9-72:
//     before (main)               8     56.2-112.0 (64.4)     0
//     after                       8     53.3-127.7 (78.0)     0          (lower in 5 of 8 pairs)
//   main's bench, 10 loops, load 25-61:
//     before (main)               8     22.7-45.6 (30.3)      8          39.1        2 of 800
//     after                       8     14.9-65.0 (36.0)      7          41.2        6 of 800 (lower in 3 of 8)
//   this bench, 25 loops, load 15-80:
//     before                      8     66.8-128.1 (85.3)     0
//     after                       8     61.0-175.6 (97.6)     0          (lower in 4 of 8)
//   this bench, 25 loops, load 21-132:
//     before                      8     67.1-173.1 (99.4)     0          131.5       120 of 800
//     after                       8     68.4-97.3 (85.0)      0          91.6        83 of 800
//   this bench, 25 loops, load 34-71:
//     before                      6     64.5-100.9 (69.9)     0          90.6        53 of 600
//     after                       6     42.5-83.6 (74.4)      1          79.5        38 of 600 (lower in 3 of 6)
//   this bench, 10 loops, load 13-52:
//     before                      9     13.7-44.2 (29.2)      9          39.6        1 of 900
//     after                       9     12.3-72.8 (21.0)      8          35.3        4 of 900
// Pooled over the last two 25-loop batches (1,400 edits each): p99 112.3
// -> 83.6 ms, median 22.4 -> 19.7, edits over 50 ms 173 -> 121; read ->
// parsed median 9.4 -> 4.3 and 8.3 -> 3.3 (the stem lookup's wait), the
// busiest worker's wait for a processor p99 108 -> 71 and 71 -> 58. Not
// within 50 ms at p99 with 25 loops: at that load (and the others' work
// beside, load 35-130 through most runs) the slow edits' worker still runs 10-15 ms and waits 70-110 for a processor, the edit
// waits for the writer behind a write that must first be scheduled to
// give way (lock asked -> lock held p99 32-35 ms), and the worker's own
// wake-up takes up to 25 ms. Left: the taint pass after the edit shows
// (its rows are symbol rows, and the rest of a write that commits its new
// nodes first works from the graph it was handed; the write that does not
// split, as a body-only edit's, would lose them), and the linker's share.
// Then the linker's share was looked at edit by edit (1,200 edits of the
// round before, 25 loops): the busiest worker's wait for a processor over
// its own running was 1.5 when the process's other threads ran under 1 ms
// within the edit, 2.6 at 3-6 ms, 4.1 at 10-20; over its slowest edits the
// own-call linker ran 5.0 ms an edit beside the worker's 12.6, though it
// paused while each edit was under way (150 ms at most a pause, then 200
// ms free: in a burst it ran in the gaps, right before the next edit, and
// the scheduler counts a thread's recent running against its group for
// tens of ms). The linker's runs now wait before each run and between
// their groups (no transaction held) until no file job has been queued or
// finished for 300 ms, at most 30 s a run (edits_pause_hold.h); the idle
// relinking waits before its run and between its groups likewise. Binaries alternated (ABBA)
// on the lead's store, the same first file in a pair, 100 edits a run, 25
// busy loops each in a session of its own, others' work beside keeping the
// load far above what the loops make (ms; p99 of the runs, the median
// run's in brackets; within 50 = runs with p99 <= 50; pooled = every edit
// of the runs; others = the process's other threads' running within an
// edit, median):
//                                   runs  p99                  within 50  pooled p99  over 50 ms  others  lower
//   held before each run, 10 s at most, load 27-75:
//     before (main)                 8     48.4-102.0 (78.7)    2          83.8        56 of 800   2.08
//     held                          8     41.0-85.3 (64.6)     3          69.2        37 of 800   0.12    6 of 8
//   and between groups, the quiet counted from a job's end too, load 55-67:
//     before (main)                 8     48.9-102.9 (83.7)    1          85.3        66 of 800   2.31
//     held                          8     39.4-86.6 (63.8)     4          63.8        16 of 800   0.09    6 of 8
//   and the idle relinking, load 32-70:
//     before (main)                 8     54.8-115.1 (87.7)    0          100.3       70 of 800   2.78
//     held                          8     45.9-81.9 (67.6)     1          73.2        48 of 800   0.11    5 of 8
//   and 30 s at most (the runs took more than 10 s at this load), load 59-104:
//     before (main)                 8     53.3-114.9 (87.9)    0          101.0       78 of 800   2.49
//     held                          8     41.6-134.4 (58.0)    3          69.0        26 of 800   0.09    7 of 8
//   the same binaries again, load 44-100:
//     before (main)                 8     54.0-109.9 (81.5)    0          93.0        80 of 800   2.76
//     held                          8     46.5-89.7 (67.4)     1          75.8        34 of 800   0.10    6 of 8
//   and the idle relinking held before its run too, load 52-75:
//     before (main)                 6     58.9-119.1 (82.7)    0          103.4       49 of 600   1.76
//     held                          6     40.0-71.1 (60.3)     2          65.0        16 of 600   0.09    6 of 6
//   the same, once others' work had mostly stopped (the loops' own load), load 6-48:
//     before (main)                 6     41.1-75.8 (65.1)     1          68.8        21 of 600   2.11
//     held                          6     30.7-48.5 (41.4)     6          44.4        2 of 600    0.07    6 of 6
//   30 s at most, 10 busy loops (the ordinary busy case), load 20-73:
//     before (main)                 8     29.1-61.7 (45.3)     6          50.4        9 of 800    1.43
//     held                          8     26.8-47.7 (40.4)     8          42.6        3 of 800    0.08    5 of 8
// With a bound of 10 s every run met the linker once its bound ran out (a
// run of 1.2-3.5 s beside the last edits); with 30 s the runs were held
// 9.6-14.0 s, the whole of each burst. With 25 loops and the 30 s bound,
// within 50 ms at p99 in 12 of 28 runs against main's 1 of 28, lower in 25
// of 28 pairs; in all 6 of the batch where the loops made most of the
// load. Not within 50 ms at p99 reliably beside others' work (load 44-104
// in the other batches): what is left at the tail
// is the edit's own worker waiting for a processor shared with the other
// sessions (p99 of its wait 54.6 against 89.4 in the first of those
// batches; the slowest edit, at load 104, ran 12.0 ms and waited 122.0).
// Then a first edit's processor time was taken apart again (perf with call
// graphs at 2 kHz on the clock of the bench's own log, the samples of the
// edits' window alone; c_parse_bench over 500 of the files this bench
// edits; the lead's store, load 4-11). In the worker until the edit
// showed, a large file (kernel/trace/blktrace.c, 13 ms): the parse step
// 11 ms of it, the write 1.5-2. Within the parse the grammar's run 58 %,
// the walk 17 %, the macro blanking of the text 10 %, the flat list 4 %.
// Three costs came off. The parsing runtime, one translation unit built
// position-independent, inlined none of the small functions its loop calls
// for every token (the parse table's lookup was its top symbol, 13 % of the
// grammar's samples): built with -fno-semantic-interposition, the bare
// parse of those 500 files 650 -> 552 ms, the parse step 1,020 -> 897 ms,
// every file's records and graph the same (c_parse_bench's digests). The
// trace's own reading of each thread's scheduler counts opened
// /proc/thread-self/schedstat twice a span, dozens of spans a job: 158
// samples in the workers' window, about 0.8 ms a job; the file now stays
// open per thread and is read again from its start. And the one read of
// every C file's macros (for marking callers through macros) had moved
// onto the first edit of a session, inside its commit with the writer
// held, once the linker waited for the edits to pause: 140 ms of processor
// time with the store in memory, 420 ms with it mostly read from the disk;
// the watcher now reads it as it starts (perf: its samples on the linker's
// thread, none in a worker; this bench's untimed first edit had taken it,
// so its figures do not show it). The busiest worker's processor time
// within an edit, pooled edit by edit, and binaries alternated (ABBA) on
// the lead's store, the same first file in a pair, 100 edits a run, busy
// loops each in a session of their own, others' work beside keeping the
// load far above what the loops make (ms; p99 of the runs, the median
// run's in brackets; within 50 = runs with p99 <= 50):
//                                  runs  worker ran p50 / p99 / mean   p99 of the runs       within 50  pooled p99  over 50 ms
//   no loops, load 10-15:
//     before (main)                2     3.95 / 14.23 / 4.73         15.0, 26.8            2          21.2        1 of 200
//     after (the first two cuts)   2     3.50 / 10.92 / 4.00         13.5, 16.9            2          14.9        0 of 200
//   25 loops, load 5-62:
//     before (main)                6     4.30 / 16.01 / 5.16         37.0-101.9 (47.3)     4          87.0        21 of 600
//     after                        6     3.94 / 14.87 / 4.83         31.8-68.3 (44.4)      5          63.8        13 of 600
//   25 loops, load 61-93:
//     before (main)                4     4.23 / 16.77 / 5.13         36.6-64.7 (48.2)      2          56.6        8 of 400
//     after                        4     3.88 / 16.32 / 4.90         43.7-103.3 (65.1)     1          72.6        18 of 400
//   10 loops, load 64-94:
//     before (main)                4     4.15 / 15.92 / 5.00         25.6-51.1 (43.9)      3          47.9        4 of 400
//     after                        4     4.05 / 13.57 / 4.78         25.8-53.9 (36.8)      3          45.8        2 of 400
// The worker's time fell 15 % on a quiet machine, 4-6 % at load 40-90
// (why less there was not looked at). The runs' p99 beside others' work
// did not follow beyond the noise (lower in 3 of 6, 0 of 4 and 2 of 4
// pairs). What is left of a first edit is the grammar's parse of the
// whole text (no old tree is kept for a file not edited before in the
// session), then the walk and the write.
// Then the waits of an edit were looked at, thread by thread: each
// thread's wake-ups (/proc schedstat's count of slices) every 0.5 s of a
// run, main's binary, 25 busy loops. Through the edits the workers woke
// 470-1,500 times a second (a worker with flow rows due looked at the jobs
// in flight every 2 ms), this bench's thread about 500 (it looked at the
// store's commit count every 0.5 ms), the held linker 50 (every 20 ms) and
// the held cache save 20; under load each wake-up is a wait for a
// processor of a thread of the process, beside the edit's worker. And each
// hand-off of the edit (the rename's event to the watcher, the watcher to
// the worker, the commit to the query) waited for a busy neighbour's slice
// to end: a sleeping thread's wake-up beside 25 busy loops came p90 4 ms and
// p99 8-11 ms late (a 10 ms sleep, 300 times), against 0.1-1.7 and 4 ms with
// the kernel's shortest slice (0.1 ms) asked for the sleep (4 ms of work
// right after took 8 ms at the median with that slice kept or given back,
// 4-6 and 8 in two trials of the usual one). Now the workers sleep until
// the last job in flight ends (the
// count nudges their queues) or the writer of pushed-out rows has written,
// the holds sleep until the quiet they wait for would have lasted, the
// watcher and the workers sleep with the short slice and work with the
// usual one (base/quick_wake.h), and this bench's thread sleeps on the
// store's commits (datalog::wait_for_scope_commit; with
// CVN_BENCH_LOOK_EVERY_HALF_MS=1 it looks every 0.5 ms as before). A first
// form woke the bench inside the commit, before the writer was let go, and
// had no short slice: 6 pairs, 25 loops, load 20-51, p99 of the runs
// 37.2-54.6 (44.5), 4 within 50, against main's 36.1-44.4 (39.8), 6; edits
// over 50 ms 9 against 0 of 600, the wait for the writer p99 8.3 against
// 0.5 ms. Not kept. Binaries rotated on the lead's store (main, after with
// the old 0.5 ms look, after), the same first file in a round, 100 edits a
// run, busy loops each in a session of their own, others' work beside
// (ms; p99 of the runs, the median run's in brackets; within 50 = runs with
// p99 <= 50; pooled = every edit of the runs; the hand-offs' p99 pooled):
//                                  runs  p99                 within 50  pooled p99  over 50 ms  dispatched -> taken  renamed -> seen  committed -> visible
//   25 loops, load 17-101:
//     before (main)                10    43.9-89.8 (55.5)    4          58.7        31 of 1,000 11.2                 4.1              17.9
//     after, the old look          10    37.0-93.8 (50.9)    2          56.4        20 of 1,000  7.4                 0.0              13.9
//     after                        10    31.3-75.4 (45.6)    6          61.7        21 of 1,000  5.3                 0.2              15.1
//   25 loops, load 74-116 (pairs; this tree's test build beside most):
//     before (main)                6     39.7-64.3 (52.6)    2          59.3        12 of 600    9.9                 4.7              17.6
//     after                        6     34.1-66.2 (55.7)    1          62.7        12 of 600    3.1                 0.1              13.4
//   25 loops, load 3-41 (pairs; the loops most of the load):
//     before (main)                5     32.0-72.5 (36.4)    3          52.0        7 of 500     6.4                 3.6              11.1
//     after                        5     33.3-44.9 (38.3)    5          39.8        3 of 500     3.1                 0.0              12.5
//   10 loops, load 75-92 (pairs):
//     before (main)                4     34.0-43.6 (34.4)    4          39.8        1 of 400     7.5                 0.7              10.6
//     after                        4     23.5-37.6 (32.5)    4          35.4        0 of 400     2.8                 0.1              10.3
//   10 loops, load 19-40 (pairs; fewer loops than processors: no change):
//     before (main)                3     10.9-13.6 (12.6)    3          13.6        0 of 300     0.8                 0.3              1.3
//     after                        3     10.7-14.4 (12.6)    3          13.0        0 of 300     0.1                 0.1              3.1
// The hand-offs' waits went: over the 21 runs of each with 25 loops,
// dispatched -> taken p99 10.7 -> 3.7 ms, renamed -> seen 4.0 -> 0.1,
// committed -> visible 17.2 -> 14.0, edits over 50 ms 50 -> 36 of 2,100,
// within 50 ms at p99 in 12 runs against 9 (the median run 52.6 -> 45.6);
// with 10 loops at load 75-92 lower in 4 of 4 pairs. The pooled p99 with 25
// loops did not follow beyond the noise (58.5 -> 60.5): the edits over 50
// ms are the parse waiting for a
// processor (the busiest worker's wait p99 46.6 against 48.6), the
// process's fair share of a machine at load 40-116, which no cut of the
// waits on the path reaches.
// Then the processor time of a first edit was taken apart once more (perf
// with call graphs at 1 kHz over one run of 100 edits on the lead's store,
// the worker's samples within the edits' second 2 to 12; c_parse_bench at
// 4 kHz over 200 of the files edited): of the worker's samples until the
// edit showed, the parse about two thirds (the grammar a little over half
// of it, then the walk, the text's macro blanking and the flat list), the
// first commit a fifth, the file graph and the passes the rest. Within the
// walk, the names a C function declares (read once per function, to leave
// out the value uses of its own locals) were read with the runtime's tree
// cursor over every node of every function, and the file-level names the
// same way over the whole tree: 5 % of c_parse_bench's samples. They are
// now read from the walk's flat list, the field of an identifier asked
// only for identifiers; every file's digest the same over the 505 files
// of five runs and 3,500 others (of fs, kernel, drivers/net, sound/soc and
// include/linux). The parse of the 505 files (5 repetitions, alternated,
// load 13-20): 991 and 994 ms before, 922 and 893 after; its part beyond
// the grammar 463-466 -> 370-387 ms. Also the kept trees an edit's parse
// pushes out are freed once the edit is in (freeing a large file's tree
// visits each of its nodes), and an edit that brings no type skips a read
// of the methods of the classes below none. Pairs on the lead's store,
// main's binary (wb-s44fold) first in each pair, the same first file in a
// pair, FIRST moving by 1,013 a pair, 100 edits a run, 25 busy loops each
// in a session of their own, others' work beside (ms; p99 of the runs, the
// median run's in brackets; within 50 = runs with p99 <= 50; pooled =
// every edit; worker ran = the busiest worker's processor time within an
// edit, pooled, p50 / p99 / mean):
//                          runs  p99                within 50  pooled p99  over 50 ms  worker ran
//   the flat list alone, load 19-70:
//     before (main)        6     46.2-117.0 (59.9)  1          65.0        19 of 600   3.78 / 15.48 / 4.91
//     after                6     38.8-67.9 (44.5)   4          56.0        9 of 600    3.67 / 14.09 / 4.64
//   all three, load 36-96:
//     before (main)        6     52.3-92.4 (63.9)   0          81.4        33 of 600   4.24 / 17.63 / 5.35
//     after                6     41.5-77.6 (55.0)   1          67.8        18 of 600   3.91 / 15.55 / 4.86
//   all three, the binary after first in each pair, load 20-101:
//     after                6     45.7-92.0 (56.5)   1          67.1        24 of 600   3.65 / 16.42 / 4.73
//     before (main)        6     60.5-167.4 (111.8) 0          123.7       55 of 600   4.42 / 19.10 / 5.57
// (lower in 6 of 6 pairs, 4 of 6 and 6 of 6.) The run second in a pair
// finds the edited files' pages read by the first (begun -> written median
// 2.6 and 1.1 ms before against 0.7 after in the first two batches), which
// the last batch turns around: lower there too. The worker's processor
// time within an edit fell 5-15 % at the mean; read -> parsed rose at the
// median (2.5-3.4 -> 4.2-5.2 ms) as begun -> written fell: the parse now
// ends before the id stem's lookup beside it has read the file's cold
// pages, and waits for it, where the write read them before. Not within
// 50 ms at p99 reliably with 25 loops beside others' work (6 of 18 runs
// after, 1 of 18 before): at load 40-100 the slow edits' worker still
// waits several times its own run for a processor.
// Then the tail beside other people's work was taken apart on a smaller
// tree (include, kernel, mm and lib copied out of the Linux tree: 7,068
// files of which 978 .c, 533,621 nodes, 699,628 edges, a 428 MB store, an
// index run of 6.1 s), 100 edits a run, busy loops each in a session of
// their own beside builds of other runs (load 47-97). main's binary, 19
// runs with 25 loops, pooled per round of 5-7 runs: p99 48.7-50.6 ms, 5-8
// edits over 50 ms of 500-700; of the 53 edits over 40 ms, the parse was
// the largest step of 46, and in them the edit's worker ran a mean of 11
// ms and waited 34-36 ms for a processor while every other thread of the
// process ran 0.2 ms in all (the other edits: ran 3.7, waited 6). The
// process's share of the processors is what is left, for the larger
// files' parse. One lead was measured and not kept: the holder of the
// store's writer given the kernel's short slice (base/quick_wake.h) while
// an edit waits for it, its usual one back once it lets go. With 40 loops
// (load 62-95, 6 pairs) the edits' wait for the writer went (lock asked ->
// lock held p90 0-1.2 ms in every run, against 9.7-12.6 in 4 of main's 6),
// the latency did not (p99 of the median runs about 66 ms with either).
// With 25 loops, three rounds, alternated (pooled p99 / edits over 50 ms):
// 58.5 / 10 against main's 48.8 / 5, then 51.7 / 8 against 50.6 / 8 with
// only the holders of writes that give way hastened, then 59.8 / 17
// against 48.7 / 7 with the usual slice given back only after the writer
// was let go. In every round the other threads ran more inside an edit
// (a mean of 0.22-0.26 ms against 0.14-0.15) and the edit's worker waited
// longer for a processor (p99 36.6-45.5 against 34.5-36.2): a thread
// hastened to get out of the way still runs inside the edit, on the
// process's one share. Hastening the flow-row writes as each edit begins
// was worse again (p99 76.3, others 0.37).
// Then the first commit's put of the new function was looked at on its
// own: beside eight engineers' builds (load 11-17) two of four runs went
// over 50 ms at p99 (60.6, 63.8), their slowest edits waiting in "write:
// new nodes put" 57-119 ms of which the thread ran 0.9-4: the row's leaves
// in the node table, its name index, the frequent targets' copy (its
// trigger) and the recorded calls under the name, read by SQLite one
// after the other, each cold. Those places are now looked up side by side
// on connections and threads of their own right before the put (see
// datalog/write_read_ahead.h); the put then finds them read or under way.
// The cold pages reproduced without load: CVN_BENCH_COLD_STORE=once drops
// the store's pages from the page cache before the first counted edit and
// CVN_BENCH_COLD_READ_MS=20 makes each read of a page the cache lacks wait
// 20 ms (a second read of a page waits for the first), so what each edit
// meets cold is what no edit before it read. The lead's whole-tree store,
// ABBA twice, 100 edits a run, others' builds beside (load 20-39). The
// second run of a pair edits the same files with the same new names and
// finds what the first wrote still in memory (written pages are not
// dropped), so the runs are compared by place in the pair (ms; two runs
// each; the put's time summed over a run in s):
//                            put p99        put worst     put summed   begun -> written p99   visible median
//   first:  before           132.9, 146.7   172.1, 188.9  6.1, 6.5     234.3, 372.7           176.2, 230.7
//           read ahead        94.3, 108.3   177.4, 145.7  4.2, 4.5     227.7, 236.7           149.9, 164.8
//   second: before            71.0,  64.0   146.6, 103.5  3.0, 2.9     194.4, 259.2           154.4, 145.3
//           read ahead        46.9,  47.4    64.0,  81.2  2.7, 2.8     207.6, 170.2           149.0, 157.2
// (715-765 lookups a run, none failed.) Then the lookups were asked for
// as soon as the file's stored ids are read from the index on paths (the
// nodes under other ids are the new ones), so that they run while the
// write reads the file's own rows. A third round, load 12-33:
//   first:  before           142.7          226.2         5.0          286.7                  147.3
//           earlier           81.4          105.2         3.1          198.0                  149.2
//   second: before            78.7          111.8         3.0          386.0                  147.7
//           earlier           43.2           61.2         2.0          146.0                  130.6
// (8,665-9,245 lookups a run: the nodes shown project-wide, settled from
// the files' copies and never put, were read ahead too; left out since,
// 705 in a third run on the same files, put p99 41.9, summed 1.9 s.)
// The p99 of those runs is not the put's: at 20 ms a cold page the workers wait seconds behind flow-row
// writes on cold pages (dispatched -> taken p99 6.3-14.8 s with either),
// and the file's own rows ("own nodes read", p99 107-293) stay one cold
// read after another. With every page dropped before each edit
// (CVN_BENCH_COLD_STORE=1, 5 ms) the lookups gained nothing: each walked
// its tree from the root through upper pages the writer keeps in its own
// cache, and reached the leaf after the writer did. Without the drop or
// the wait (the same load, ABBA on the same files, the second run of a
// pair finding them read): visible p99 41.3 and 30.1 before, 25.2 and
// 31.0 after, medians 10.1 and 7.1 against 8.7 and 8.6; the put's p99
// 9.3 and 0.4 against 4.4 and 4.6.
//
// Then what the edits wait behind on those cold pages was taken apart
// (CVN_BENCH_COLD_STORE=once, CVN_BENCH_COLD_READ_MS=20, the lead's
// whole-tree store, 100 edits a run, a different first file each run,
// others' builds beside most, load 6-35). The binary before: a worker past
// the four files' pushed-out rows it keeps waited for room with their
// writer ("waited for room for pushed-out rows", 3.3-16.8 s, ten times a
// run), and the edits routed to it waited with it (dispatched -> taken p99
// 13.8 s). A worker now lets the oldest go (text, tree and graph freed)
// and reads those files again, whole, once no job is in flight; until
// then they are not marked indexed nor written whole, as before their rows
// were in. The wait then moved to the writer: flow rows forced through in
// slices held it 1-2 s a slice ("flow write: moved nodes updated" on cold
// leaves). A slice now ends at 20 ms as well as at 256 rows, its batches
// cut down in proportion to their time (8 rows the first), its first
// transaction's reads of the file's rows made on a reader before it takes
// the writer; and the first commit reads ahead the leaves of the file's
// stored nodes and edges at up to 24 ids spread over the file's (ms):
//                                   median   p90        p99           worst          dispatched -> taken p99
//   cold, before (3 runs)           147-272  488-1,241  7,992-14,011  9,808-18,286   7,863-13,781
//   cold, workers let go (1)        145      486        1,580         1,698          13.6
//   cold, all three (3)             151-167  303-466    572-1,107     1,287-17,096   30-52
//   cold, and a small first batch
//   for each kind of row (2)        150      248-381    775-1,096     1,452-2,039    15.9-29.9
//   warm, before (2)                5.2-7.5  13.2-16.7  20.3-36.4     20.6-52.7      0.1-2.0
//   warm, all three (2)             5.5-5.9  12.9-16.2  20.1-26.1     21.7-28.0      0.1
//   warm, and the small batch (1)   5.3      13.1       23.8          28.6           0.1
// (The run of 17,096: a sliced write's moved nodes' first batch took the
// 256 rows the new nodes' quick batches had grown to and read cold for 20
// s with the writer held; each kind of row now starts at 8.)
// (One run with the workers' change and the timed slices but neither read
// ahead, 337 / 1,449 / 2,344 / 3,094: the sliced writes' first
// transactions read the file's rows under the writer, 0.8 s at p99, until
// they were read first on a reader.) Not within 50 ms
// at p99 on cold pages: what is left is the rest of a file's symbols
// forced through past its yields (one transaction no edit interrupts: its
// moved nodes' updates read 0.5-1.4 s of leaves; lock asked -> lock held
// p99 465-899 ms), and the edit's own first commit on cold leaves (begun ->
// written median 84-103 ms, 4-5 cold reads). The rest's pages read side
// by side first, with no transaction open, was tried (one run: p99 890, the
// writer's holds no shorter: the updates reach leaves the lookups do not)
// and not kept.
//
// Then what an edit waited behind for the writer on those pages: another
// file's rest of symbols or flow rows, a write that gives way, was asked
// between rows and every few steps only, and one row's write read a leaf
// of its table and of each index between two looks (in one warm run beside
// builds, "edges put" took 185 ms of which it ran 3.3, and an edit waited
// 52 ms). The writer now looks before each page it reads
// (datalog/give_way_vfs.h); the span "write gave way: from the look
// before" times the gap, one cold read (median 20.3 ms at 20 ms a read).
// Pairs alternating binaries, the lead's whole-tree store, 100 edits, the
// same first file in a pair, others' builds beside (ms; lock = lock asked
// -> lock held p99):
//                          median  p90    p99    worst  lock   load
//   cold, before (9500)    153.8   210.0  301.1  382.2  56.2   28-27
//   cold, after            148.4   193.8  258.7  280.4  20.3   27-35
//   cold, after (9700)     128.9   199.8  308.5  333.6  17.2   8-10
//   cold, before           135.0   181.4  272.6  317.6  49.3   10-12
//   warm, before (9900)    7.1     16.1   32.1   35.3   0      35-29
//   warm, after            6.7     15.8   25.5   26.5   0      29-22
//   warm, before (10100)   5.8     14.0   31.4   35.7   0      9-8
//   warm, after            5.6     12.5   28.5   29.2   0      8
//   warm, before (9100)    8.0     18.4   44.4   52.1   0      47-37
//   warm, after            9.6     32.2   78.4   85.5   20.2   21-28
//   warm, after (9100)     6.5     17.0   26.0   28.3   0      26-21
//   warm, before           6.5     15.6   28.1   28.7   0      21-19
// (The first after-run at 9100 had a saturated disk: the bench's own
// rename took 30-65 ms, a single read up to 45 ms, and the edits' own
// first commits made the tail; run again, it held.) Cold, the edit's own first commit is what is left (begun ->
// written median ~100 ms); a read already at the disk is not cut short.
//
// Then the cold reads themselves were listed (the run prints, for each
// edit until it showed, the reads that waited, by thread, statement and
// page kind; CVN_BENCH_COLD_LIST names a file for all of them). On the
// lead's whole-tree store at 20 ms a read the first commit's writer made
// a median of 5 cold reads one after the other (p99 12): the file's ids
// from the index on paths (an upper page and a leaf, 2.1 an edit, and
// 0.8 more for the other ranges of ids), the new function's insert (1.65:
// a full leaf shares its entries out with its neighbours, read inside the
// insert, of the path index mostly), the ids' rows (0.6), and the id stem's
// lookup when the worker made it itself (0.5). Those reads are now asked
// for as the file's job begins, ahead of the rest of the read-ahead's
// queue: the path index's ranges, then each of up to 8 ids spread over
// each range in the node and the edge table side by side, the leaves
// either side of the path's entries and of the stem's rows, the edges'
// and the frequent targets' copy's leaves at the stem; the new rows'
// lookups go ahead of the own rows' once the write knows them. (ms; the
// second run of a pair edits the same files and finds what the first
// wrote in memory, so the place in the pair is given):
//                              median  p90    p99    worst  writer's cold reads median / p99   load
//   before alone (12000)       144.3   193.3  249.6  327.4  -                                  54-36
//   before, first (12200)      143.7   232.3  297.3  424.8  5 / 12                             44-23
//   job-start read, second     83.0    119.6  167.1  241.5  3 / 5                              23-32
//   all of it, first (12400)   68.0    131.6  244.2  253.8  2 / 10                             19-30
//   before, second             131.3   168.9  255.9  256.6  5 / 19                             30-22
//   before, first (12800)      144.3   207.4  347.4  375.6  5 / 16                             12-10
//   all of it, second          51.9    87.9   123.6  128.3  1 / 6                              10-8
//   warm, all of it (12600)    5.3     12.5   19.5   27.3   -                                  22-12
//   warm, before               5.9     13.7   19.3   25.7   -                                  12-9
//   warm, before (13000)       7.6     16.2   30.1   92.7   -                                  11-17
//   warm, all of it            7.4     18.1   23.8   27.8   -                                  17-21
// begun -> written median 91-103 before, 21-26 after; read -> parsed
// 40-41 against 35-41 (it waits for the id stem's lookup, two cold reads
// of the node table). The tail left: files whose first commit puts many nodes
// (names defined twice carry their line in their ids, so every one of
// them comes back under a new id and each insert splits cold leaves), and
// the stem's lookup. On a tree of 4,983 files (fs/ext4, kernel, mm,
// drivers/clk, include/linux, lib, net/ipv4; a 0.56 GB store), 60 edits:
// before (5 runs) medians 85-129, p99 185-561; after (5 runs, the
// binaries of each step) medians 42-76, p99 130-230.
// Then the id stem's question read the file's own entries in the index
// on paths first (a file that holds its plain stem, nearly every one, is
// told so there: the pages its write reads first), and the file node's
// leaf in the node table, which the old question had read for the write,
// was read on a thread of its own beside it (with the first alone, the
// first run of a pair kept its write's cold read: begun -> written median
// 21.5). Same store and reads (ms; FIRST in brackets):
//                              median  p90    p99    worst  begun -> written median / p99     load
//   before, first (13400)      64.1    108.3  203.9  251.6  21.3 / 123.0                       14-12
//   question alone, second     55.0    84.3   116.9  144.1  1.6 / 65.0                         20-16
//   question alone, first      63.4    103.4  127.3  144.8  21.5 / 81.4                         15-10
//   before, second (13600)     64.2    104.0  177.3  230.9  21.6 / 103.6                        10-11
//   both, first (14000)        58.0    87.4   146.2  150.3  1.6 / 95.4                          16-12
//   before, second             63.5    107.0  155.9  169.5  19.9 / 121.9                        12-11
//   before, first (14200)      66.2    105.1  127.0  141.2  22.7 / 82.9                         11-10
//   both, second               63.5    92.8   126.5  130.4  1.5 / 63.5                          10-11
// read -> parsed stays 41 at the median: the question's own two cold
// reads in a row (the path index's upper page, then its leaf), which the
// write needs before anything else. The slowest edits are the files
// whose first commit puts many nodes under new ids.
// Later the upper pages of the path index, node table and name index were
// kept locked, and the parse's own ids were looked up as it ends (the
// node table, the path index and the frequent targets' copy at each, on
// 16 read-ahead threads, the id ranges ahead of the scans beside them,
// the copy's upper pages kept too). Same store, cold reads 20 ms, under
// others' builds (1-minute load 17-30; FIRST in brackets):
//                              median  p90    p99    begun -> written median / p99
//   before (17250)             42.7    71.8   189.4  10.3 / 129.1
//   before (17300)             44.1    72.4   240.6  20.5 / 130.9
//   before (17500)             42.4    63.6   127.6  25.1 / 76.4
//   after (17200, load 30)     48.6    101.1  457.3  14.1 / 82.0
//   after (17350)              42.6    63.5   206.2  10.1 / 59.8
//   after (17550)              46.2    89.8   231.3  6.6 / 107.9
//   after (17600)              43.7    74.7   152.3  8.3 / 61.9
//   before (17650)             42.6    84.2   157.2  7.0 / 106.6
// Then a leaf's worth was read into each gap the ranges of ids leave
// (blocks' and variables' entries), from both sides: most of the path
// index leaves an insert met that nothing had read were the one across
// a gap from the file's symbols' leaf, which a split reads.
//   gaps too, first (17700)    39.6    64.2   150.8  2.6 / 52.2     load 14-12
//   before, second (17750)     42.5    65.2   299.5  12.4 / 167.8   load 12-9
//   before, first (17800)      49.3    95.6   229.3  21.7 / 143.7   load 9-12
//   gaps too, second (17850)   41.8    84.2   217.4  3.6 / 142.8    load 12-13
//   warm, gaps too (17900)     6.8     14.9   26.8   1.4 / 4.9
//   warm, before (17950)       4.3     10.1   22.0   1.0 / 2.1
// The write's id reads met 26 cold leaves in 100 edits before, 6 after;
// the copy's upper pages none. Left: read -> parsed (~21, the question's
// cold leaf), the leaves beside a full one an insert reads, and a reader
// that comes while the first reader's real read of a page is still under
// way, which this simulation makes wait a whole cold read again.
// The poll of this bench reads the new function's place in the node table
// from its first question on, which makes that leaf warm for the write in
// either binary; an agent asks for nothing before the edit.
// Then the slow disk was made to charge a page once: a reader that comes
// while a page's read is under way (its delay or its real read) waits for
// that read's end, as on the kernel's locked page. Both binaries with it,
// 8 runs each alternating who goes first (19000-19750, load 11-34, the
// machine's disk busy: from 19350 on, 230-390 cold reads a run took over
// 5 ms of real read), median of the runs (range):
//                 median        p90           p99            begun -> written med / p99
//   before      44.2 (43-48)  80.5 (68-122)  235 (116-328)  10.4 (3-22) / 107 (75-267)
//   after       36.0 (30-42)  59.6 (48-76)   189 (85-270)   2.9 (2-4) / 63 (39-104)
// The writer's cold reads in a run: 93-152 before, 39-86 after, a third of
// them joined to a read under way. The slowest 3 edits of a run were
// edits 0-3 (just after the drop) in 15 of 24 after, 12 of 24 before; of
// their writer waits (1472 ms after, 1878 before) 884 and 923 ms were
// beyond one delay, the disk's own read of the page the leader was making.
// Then the read-ahead ran on 32 threads instead of 16: the listing of a
// quiet run (load 4) showed all 16 taken as the parse ended (7 or 8 of
// them waiting on the file's one path leaf), so the parsed ids' node
// table lookups began a cold read late and the write's read of its own
// nodes waited for them in 40 of 100 edits. Same store and reads, runs
// alternating binaries, FIRST 21050-21950, load 20-46 from others' builds
// (median of the runs, range):
//                 median          p90             p99              own-node waits in 100 edits
//   before (8)    37.6 (33-45)    64.0 (57-83)    152 (74-210)     11 (6-39)
//   after (6)     40.2 (36-46)    64.2 (53-74)    134 (118-192)    8 (7-10)
// Within the runs' spread: under that load the parse is slow enough for
// the read-ahead to come in time either way. The tail is the first edits
// after the drop and the disk (the bench's own write and flush 100-400 ms
// on those). Every id's node table leaf first, then the path index's and
// the copy's, was worse (21 own-node waits: the threads piled onto the
// same leaves). Warm pair (21600/21650, load 35-38): before 12.6 / 30.5 /
// 53.8, after 12.2 / 23.2 / 50.9.
//
// Then the edits' serial cold reads were taken apart again, with the
// slow disk (CVN_BENCH_COLD_STORE=once, CVN_BENCH_COLD_READ_MS=20; what the
// previous edit's rest read after the edit showed is listed too, to
// CVN_BENCH_COLD_AFTER_LIST), the leaves mapped to their trees by a walk
// of the store's interior pages. An edit's median was two cold reads one
// after the other: the file's leaf of the index on paths (the id stem's
// question and the write's first read, 20 ms) and then, in 85 of 100
// edits, a leaf of the same index that the new function's insert read
// inside itself: the index is built whole at the load's end, its leaves
// packed full, so the first entry put into the file's leaf overflows it
// and SQLite's balance reads the leaf's neighbours under the same parent;
// the one before the file's entries no lookup by path reaches but through
// the file's own leaf (the read-ahead's scan read it second, 20 ms after).
// Those neighbours are now found through the index's upper pages (kept in
// memory, walked without SQL: datalog/insert_siblings.h) and read by page
// number on read-ahead threads of their own as the job begins (the
// read-ahead's 32 threads were all waiting on the file's same cold pages
// within 2 ms of the job's start); the queue behind an edit's own reads
// takes 8 of those threads at most (the previous edit's rest's lookups
// had held every one while the next edit's reads waited); the rest of an
// edit's symbols write commits apart from its new nodes, after its pages
// (the moved functions' rows in the frequent targets' copy and their
// calls' entries in that index, a leaf per target; the recorded calls; the
// edges' leaves by source and by target; the shared copies) are read side
// by side with no writer held, giving way while it waits; the edge table's
// upper pages are kept resident too, and all of them from the watch's
// start rather than from the first edit. The lead's whole-tree store,
// binaries alternated (ABBA), 100 edits a run, a different FIRST each run
// from 23000 up, others' builds beside (load 14-53) (ms; pooled = every
// edit of the runs):
//                              runs  median  p90    p99    worst  over 50 ms   median run's p99
//   FIRST 28400-29300, load 31-40, before the reads of a file's own rows
//   by number (below):
//     before                   5     44.8    57.4   83.8   108.9  122 of 500   76.0
//     after                    5     33.5    53.2   86.5   90.8   67 of 500    76.1
//   FIRST 30000-31100 (the list's first files again), load 13-27, the
//   final binary in the second block:
//     before                   3     33.7    48.6   86.4   103.8  23 of 300    73.4
//     after, own rows by key   3     29.6    47.3   76.2   128.4  21 of 300    68.2
//     before                   3     34.2    49.1   81.9   117.4  29 of 300    81.9
//     after                    3     28.1    44.7   70.9   94.5   13 of 300    70.3
// (per-run p99 before 98.6, 76.0, 73.6, 80.0, 72.4; after 86.5, 66.8,
// 76.1, 88.7, 67.7.) Pooled steps, before against after: begun -> written
// median 20.5 -> 6.0, p99 54.5 -> 47.1; lock asked -> lock held p90 10.7 ->
// 5.1, p99 19.9 -> 20.4; dispatched -> taken p99 14.7 -> 9.2; read -> parsed
// median 21.7 -> 22.2. The writer's cold reads inside the path index's
// insert: 298 -> 36 in 500 edits. Two forms on the way lost at p99 and
// were mended: the walk for the siblings asked the kept pages under the
// lock a walk of them holds while it reads (seconds, every 30 s: the
// read-ahead stood still), and it began with the first edit, so the
// first edits after the drop found no kept pages (p99 97-120 over three
// runs). The first commit then read its own node rows cold one leaf after
// the other (203 times in 500 edits against 112 before: the write came
// before the parsed ids' lookups had them), among them the leaves of the
// nodes a C file shows project-wide (its includes, under other stems): the
// file's node and edge leaves under its stem are now found through the
// tables' kept upper pages and read by number from the job's start, and
// the shown nodes' leaves looked up with the parsed ids. In the last block,
// lock asked -> lock held p90 10.0 -> 0.0, p99 19.0 -> 15.3; begun ->
// written p99 51.4 -> 46.3; read -> parsed p99 39.2 -> 29.6. Not within 50
// ms at p99 in any run: the median is one cold read (the stem's question
// of the path index, which the write needs first), and the tail a second
// on the write's path: the file's own node rows still (67 cold in 300
// edits), the frequent targets' copy and the name index at the new node
// (the same packed leaves' balance: read_ahead_insert_siblings could serve
// them), and a rest still reading a leaf its read-ahead did not reach.
// Then the writer's cold reads in that round's slowest edits were mapped
// to their trees again (a walk of each tree's interior pages, an overflow
// page told by its kind) and four waits came off an edit's path. The name
// index's leaf at a new function's name and the neighbour its packed
// leaf's balance reads were looked up only once the write had the stored
// ids, a few ms before the put: the second slowest edit of most runs (the
// p99) waited for both, begun -> written 43-45 ms. The names the structure
// cache recorded at the file's last index now tell its new functions as
// the parse ends, and those leaves are read from there. A write that gives
// way (the previous edit's rest, flow rows) stopped only after the page
// read it had begun, a whole cold read (lock asked -> lock held over 5 ms
// in 5-15 edits a run, 13-21 ms each): its reads of pages not in the
// system's cache are now made on a helper while it keeps asking, and it
// goes at once (datalog/page_read_beside.h). The first commit read the
// rows of every stored id of the file, its includes' among them (a leaf
// of the node table each, under other stems); it now reads the names and
// kinds of the ids the parse no longer has and nothing else, leaving the
// rows to the rest: a C file's own row holds its macros, and an AMD
// display file's runs over overflow pages that SQLite reads one after the
// other whenever a search meets the row (2-3 cold reads in a row). And the
// overflow pages of long keys in the kept interior pages are kept with
// them: every run's second edit had read one header row's two overflow
// pages through an interior page of the node table. The lead's store,
// CVN_BENCH_COLD_STORE=once, CVN_BENCH_COLD_READ_MS=20,
// CVN_BENCH_TREE_INDEXED=1, 100 edits a run, a different FIRST each run
// from 27000 up, binaries alternated (ABBA) against wb-s58start, others'
// builds beside (load 6-47, the one-minute figure at each run's start
// and end) (ms; pooled = every edit of the runs):
//                          runs  run p99s                        within 50  pooled p90  pooled p99  over 50 ms
//   before                  25   50.7-86.0 (median run 67.7)     0          45.6        69.5        148 of 2,500
//   after                    9   44.4-54.3 (median run 48.3)     5          36.9        51.3        13 of 900
//   and the includes' lookups
//   behind the edit's own    4   50.7, 51.9, 63.1, 66.9          0          39.5        63.1        12 of 400
//   and leaves' overflow
//   pages read ahead         4   51.8, 55.1, 55.2, 64.9          0          38.0        55.8        10 of 400
// After against before: lock asked -> lock held p99 1.1 against 18.0 (over
// 5 ms in no edit of 900 against 193 of 2,500), begun -> written p99 22.6
// against 43.8, the median 27.3 against 29.1. The last two rows were
// inside the runs' spread and were taken out again (the leaves' overflow pages besides read by number from
// the main file, whose leaf may name a chain the WAL has replaced: its
// reads went to pages the write never read). Not within 50 ms at p99 in
// every run: what is left is the first edit after the drop (read -> parsed
// 45-78 ms: the stem question's and the parse's first reads meet every
// upper page cold), the read-ahead's threads all waiting on cold pages in
// the job's first 20 ms (the frequent targets' copy's leaf at the new node,
// asked as the parse ends, began 25 ms after the rename and the insert
// waited for it), a worker still busy with its previous job's rest
// (dispatched -> taken up to 33 ms) and the median's one cold read (the
// path index's leaf, which the write needs first).
//
// Then the slow edits were taken apart once more, their worker told by
// its number in the traces ("Worker 3") and the cold reads mapped to
// their trees. Five waits came off. The kept upper pages had a cap of 80
// MiB while the trees kept needed 89.5 (5,449 interior pages of 16 KiB,
// and 280 overflow pages of the long keys among them): the walk took the
// trees level by level in their names' order, so the node table's lowest
// interior level came last and lost 329 of its 1,414 pages, and the long
// keys' overflow pages, taken only after every interior page, were never
// kept (the AMD display headers' FILE rows: every run's fourth edit read
// one or two of them cold, some edits three in a row). The cap is 128 MiB
// now and a chain is kept right after the page that holds its key; the
// schema's own tree (page 1 and its two leaves) is kept too, which every
// thread of the first edit after the drop read cold. The workers' hand-offs
// of their lookups to the read-ahead queued behind one another under the
// database's lock, held across the queueing: right after an edit showed,
// every worker's and writer's rest and flow rows handed theirs over at once,
// a hand-off waited up to 20 ms there (p99 10-12), and the rest of the
// worker the next edit was routed to saw that edit only once through
// (dispatched -> taken p99 20-35 ms in busy runs); the lock now only makes
// the read-ahead, and a rest looks for an edit between its hand-offs. And
// the new function's leaf in the frequent targets' copy's index on sources,
// which its insert's trigger reads, was looked up only with the parsed ids,
// behind the job start's cold reads on every thread (the writer waited for
// it in 6.7 edits a run): that index's leaves over the file's id range are
// read by number from the job's start, ahead of the tables' ranges. The
// lead's store, CVN_BENCH_COLD_STORE=once, CVN_BENCH_COLD_READ_MS=20,
// CVN_BENCH_TREE_INDEXED=1, 100 edits a run, a different FIRST each run
// from 46000 to 53700, binaries alternated (ABBA) against wb-s59start,
// others' builds beside (load 6-54, the one-minute figure at each run's
// start and end) (ms; pooled = every edit of the runs; the steps pooled
// too):
//                          runs  run p99s                     within 50  pooled p90  pooled p99  over 50 ms    dispatched -> taken p99 / worst
//   before                  38   46.1-91.8 (median run 62.9)  5          43.5        67.1        185 of 3,800  21.2 / 59.3
//   kept pages alone         4   48.2-59.0 (49.7)             2          39.4        53.9        11 of 400     6.6-23.3 / 40.8
//   and the hand-offs        4   44.1-62.1 (47.6)             2          39.0        59.9        11 of 400     3.0 / 13.2
//   and the copy's range     6   44.7-59.6 (48.7)             4          40.6        57.0        12 of 600     5.0 / 22.0
//   and the schema, the
//   rest's looks            13   42.3-68.0 (53.0)             4          39.9        58.5        30 of 1,300   4.3 / 18.9
//   and the path index's
//   leaves (final)           8   43.8-50.6 (46.1)             7          34.1        47.4        3 of 800      3.4 / 7.3
// (The final's pairs, at load 16-36: 47.0, 50.6, 44.3, 46.1, 48.5, 44.7,
// 46.2, 43.8 against 54.0, 47.3, 91.8, 56.0, 73.7, 61.7, 68.3, 64.3.) The
// last row: the write's own reads of the file's other ranges of ids and
// the new function's insert met the middle leaves of the file's entries in
// the index on paths a cold read after the first (the lookups by key reach
// them only through it; the reads by number from the job's start covered
// the ends alone): those leaves are read by number from the job's start
// too (writer's waits on that index, 10.2 a run -> 6.0).
// Cold reads the writer waited for (over 5 ms), per run: overflow pages
// 1.6 before, 0.2-0.7 after; the copy's leaf 6.7 before, 2.7-3.2 after.
// The first edit after the drop: median 58.7 ms over the 38 runs before
// (30.6-87.7), 57.0 with the kept pages and the hand-offs alone (14 runs),
// 37.7 with the schema kept too (13 runs, 28.8-46.2), 28.7 with the final
// binary (8 runs, 24.8-43.8).
// The final binary within 50 ms at p99 in 7 of 8 runs (the eighth 50.6),
// the binary before in 5 of 38; not in every run. What is left is the
// median's one cold read (the path index's leaf at the file, which the id
// stem question and the write need first, read -> parsed p50 22 ms with
// either binary), which the disk's own reads lengthened beside others'
// builds (16-22 ms of real read on top of the 20 ms delay in the busiest
// runs), the parse waiting for a processor at load 30-54, and a long row in
// the node table's leaves (not above them) that an insert's search meets.
// Twelve threads for the reads by page number instead of six (2 runs,
// p99 46.2 and 61.8) were inside the spread and not kept.
// With a restart's due callers left to the server's watcher (the change
// touches no path this bench runs), the same settings, FIRST 70000-75000,
// runs alternated with a server's start between most of them, load 12-42
// (one-minute figure at each run's start): wb-s60start p99 48.5, 48.3,
// 50.6, 56.9, 67.0, 41.4, 59.8, 41.9, 48.4, 43.8, 56.2, 43.0, 59.8, 45.0,
// 44.5 (median run 48.4; median edit 27.4-34.0); after 55.8, 42.3, 46.4,
// 44.2, 41.1, 42.4, 42.8, 42.2, 68.4 (the last at load 36, beside a test
// suite; median run 42.8; median edit 27.6-33.4): no worse, inside the
// spread.
// Then the slow edits' own reads were followed page by page
// (CVN_BENCH_COLD_LIST, the writer's cold reads and who led each). An edit
// whose write waited a second cold read waited for a leaf the read-ahead
// had been asked for at the job's start but began 20-30 ms late: the walks
// down the kept upper pages (which find the leaves to read by number) were
// themselves lookups waiting for a free thread, and every thread was
// reading a cold page (the previous edit's rest, the edit's own lookups by
// key, several of them on one and the same page), so the file's entries in
// the index on paths, the write's first read, were read after the node
// table's range; and the new function's rows and its name's call sites,
// asked at the parse's end, waited behind the parsed ids' lookups queued a
// moment before (marking the new name's callers due read that leaf 20 ms
// late, up to four cold reads in a row). Now the walks have two threads of
// their own, the leaves read by number go in the order the write needs
// them (its entries on paths, then the leaves its put enters, then the
// rest's, which only the threads of lookups by key take), twelve threads
// serve the first two instead of six, and the new rows' lookups go with
// them. The lead's store, CVN_BENCH_COLD_STORE=once,
// CVN_BENCH_COLD_READ_MS=20, CVN_BENCH_TREE_INDEXED=1, 100 edits a run,
// FIRST 70900-79900, binaries alternated (ABBA) against wb-s61start,
// others' builds beside (load: the one-minute figure at each run's start
// and end) (ms; pooled = every edit of the runs):
//                          load   runs  run p99s                         within 50  pooled p99  over 50 ms
//   the walks and the order alone:
//     before               20-48  8     48.2, 56.8, 42.7, 49.6, 79.6,       3        55.3        15 of 800
//                                       56.0, 37.2, 45.8
//     after                20-48  8     54.8, 69.2, 58.3, 52.8, 50.2,       1        62.9        23 of 800
//                                       47.5, 65.0, 58.5
//   and the new rows' lookups with them (final):
//     before               16-37  7     56.5, 95.5, 55.9, 38.1, 44.2,       4        54.2        11 of 700
//                                       48.6, 39.1
//     after                16-37  8     48.8, 37.9, 46.4, 35.8, 44.6,       8        45.7        2 of 800
//                                       39.4, 44.6, 37.9
// The walks and the order alone were no better (worse at p99, inside a
// spread this wide); the slow edits of their runs waited for the new
// name's call sites and the parse. The targeted steps: the writer's cold waits of 3 ms or more from 15 ms
// after the rename on, the new node's insert 97 in 6 runs before (695 ms
// in all) against 54 (367 ms) with the walks and the order; the callers'
// marks reading the new name's call sites 14 in 7 runs before (274 ms)
// against 1 in 8 (20 ms) in the final. Medians unchanged (28.8 against
// 28.7 pooled: the one cold read of the id stem's question), begun ->
// written p99 21.9 against 20.0, read -> parsed p99 35.1 against 34.6: at
// this load the parse's wait for a processor sets the tail whatever the
// store does. Within 50 ms at p99 in every run of the final at load
// 16-37, the binary before in 4 of 7.
//
// With a file's queued events merged into one job (a path's lookup in its
// worker's queue at each event) and a read that a newer write overtook
// written nothing (one more lookup before the write), the same settings,
// 100 edits a run, binaries alternated (ABBA) against wb-s62start, FIRST
// 70000-79750, others' builds and suites beside (load: the one-minute
// figure at the runs' starts and ends) (ms):
//                          load   run p99s                      within 50  medians
//   the merged jobs (0c357fee):
//     before               12-36  45.9, 49.0, 51.6, 67.0         2 of 4     26.9-29.9
//     after                12-36  51.4, 46.6, 37.5, 58.5         2 of 4     27.3-30.5
//   the queue folded into the blocking queue (3b082fc8):
//     before               11-31  45.4, 66.0, 65.3, 37.8         2 of 4     26.9-29.9
//     after                11-31  44.7, 57.2, 60.3, 36.2         2 of 4     28.2-33.0
//   and the overtaken read (23abd779, final):
//     before               11-19  55.3, 39.9, 39.5, 32.4         3 of 4     27.1-30.5
//     after                11-19  43.3, 39.4, 40.0, 43.1         4 of 4     27.4-29.7
// Inside each other's spread at every load: no change either way.
//
// A synthetic Python project of FILES files (each a few functions that
// call one another) is indexed through the loop first; then EDITS times one
// file is rewritten with a new function name, and the bench polls the
// graph for that function's node. Real inotify, the embedded store on disk,
// a temporary project and cache root. Prints the median, 90th percentile
// and worst latency.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/edit_trace.h"
#include "base/quick_wake.h"
#include "backend/embedded_graph_store.h"
#include "datalog/database.h"
#include "index/auto_index.h"
#include "index/watch/watch_loop.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"
#include "own_session.h"
#include "page_count_vfs.h"
#include "tree_edit_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string module_text(std::size_t file, const std::string& first_name) {
  std::string text = fmt::format("def {}(x):\n    return helper_{}(x) + 1\n\n", first_name, file);
  for (int i = 0; i < 8; ++i)
    text += fmt::format("def helper_{}_{}(x):\n    y = x * {}\n    return y + {}\n\n", file, i, i, i);
  text += fmt::format("def helper_{}(x):\n    return helper_{}_0(x)\n", file, file);
  return text;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool has_node(const backend::Backend& backend, const std::string& id) {
  auto* store = backend.embedded_store();
  auto meta = store->get_symbol_meta(id);
  return meta && meta->has_value();
}

// The latencies sorted, as the summary line prints them.
// `from` names the moment each latency is counted from.
void print_latencies(std::vector<double> latencies, std::size_t watched, std::string_view from,
                     std::string_view target) {
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double fraction) { return latencies[static_cast<std::size_t>(fraction * (latencies.size() - 1))]; };
  fmt::print("edit to visible in the graph ({} edits, {} files watched; {}): median {:.1f} ms, p90 {:.1f} ms, "
             "p99 {:.1f} ms, worst {:.1f} ms (target {})\n",
             latencies.size(), watched, from, at(0.5), at(0.9), at(0.99), latencies.back(), target);
}

// The store pages read and written from an edit until it showed: the main
// file's reads (cold ones among them), the WAL's (pages written since the
// last copy into the file) and the WAL frames written. With
// CVN_BENCH_PAGE_LIST set, the main file's page numbers go to that file as
// "edit page statement" lines, to be mapped to their tables and indexes afterwards
// (SQLite's dbstat: `SELECT name, pageno FROM dbstat`).
void print_pages(const std::vector<page_count::EditPages>& pages, std::string_view span, const char* list) {
  auto summary = [&](const char* what, auto field) {
    std::vector<std::uint64_t> counts;
    for (const auto& edit : pages) counts.push_back(field(edit));
    std::sort(counts.begin(), counts.end());
    auto at = [&](double fraction) { return counts[static_cast<std::size_t>(fraction * (counts.size() - 1))]; };
    fmt::print("  {}: median {}, p90 {}, p99 {}, worst {}\n", what, at(0.5), at(0.9), at(0.99), counts.back());
  };
  fmt::print("store pages per edit, {} ({} edits):\n", span, pages.size());
  summary("main file pages read", [](const page_count::EditPages& e) { return e.db_reads; });
  summary("of which by the writing threads", [](const page_count::EditPages& e) { return e.writer_db_reads; });
  summary("WAL pages read", [](const page_count::EditPages& e) { return e.wal_reads; });
  summary("WAL pages written", [](const page_count::EditPages& e) { return e.wal_writes; });
  // The statements that read most, over all edits.
  std::map<std::string, std::uint64_t> by_statement;
  for (const auto& edit : pages)
    for (const auto& [statement, count] : edit.reads_by_statement) by_statement[statement] += count;
  std::vector<std::pair<std::uint64_t, std::string>> ranked;
  for (auto& [statement, count] : by_statement) ranked.emplace_back(count, statement);
  std::sort(ranked.rbegin(), ranked.rend());
  for (std::size_t i = 0; i < ranked.size() && i < 12; ++i)
    fmt::print("  {:.1f} per edit: {}\n", static_cast<double>(ranked[i].first) / static_cast<double>(pages.size()),
               ranked[i].second);
  // The writing threads' statements by their time in an edit: those with
  // the longest p99 first.
  std::map<std::string, std::vector<double>> ms_by_statement;
  for (const auto& edit : pages)
    for (const auto& [statement, ns] : edit.writer_ns_by_statement) ms_by_statement[statement];
  for (auto& [statement, times] : ms_by_statement) {
    for (const auto& edit : pages) {
      auto it = edit.writer_ns_by_statement.find(statement);
      times.push_back(it == edit.writer_ns_by_statement.end() ? 0.0 : static_cast<double>(it->second) / 1e6);
    }
    std::sort(times.begin(), times.end());
  }
  std::vector<std::tuple<double, double, double, std::string>> slowest;
  for (const auto& [statement, times] : ms_by_statement) {
    auto at = [&](double fraction) { return times[static_cast<std::size_t>(fraction * (times.size() - 1))]; };
    slowest.emplace_back(at(0.99), at(0.5), times.back(), statement);
  }
  std::sort(slowest.rbegin(), slowest.rend());
  if (!slowest.empty()) fmt::print("  the writing threads' statements by their time in an edit (ms):\n");
  for (std::size_t i = 0; i < slowest.size() && i < 12; ++i)
    fmt::print("    median {:7.2f}  p99 {:7.2f}  worst {:7.2f}: {}\n", std::get<1>(slowest[i]), std::get<0>(slowest[i]),
               std::get<2>(slowest[i]), std::get<3>(slowest[i]));
  if (list != nullptr) {
    std::ofstream out(list, std::ios::trunc);
    for (std::size_t edit = 0; edit < pages.size(); ++edit)
      for (const auto& [page, statement] : pages[edit].db_pages)
        out << edit << ' ' << page << ' ' << statement.substr(0, 64) << '\n';
  }
}

// One thread's time on a processor and waiting for one over an edit, by
// the name the watcher gave it (its first 15 letters).
struct ThreadShare {
  std::string name;
  double ran_ms = 0;
  double waited_ms = 0;
};

// Every thread of the process but the calling one, by id: its name and
// the scheduler's counts so far ("run_ns wait_ns slices").
struct ThreadCount {
  std::string name;
  unsigned long long ran = 0, waited = 0;
};
std::map<long, ThreadCount> thread_counts() {
  std::map<long, ThreadCount> counts;
  const long self = ::gettid();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    char* end = nullptr;
    const long tid = std::strtol(entry.path().filename().c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || tid == self) continue;
    ThreadCount count;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, count.name);
    std::ifstream(entry.path() / "schedstat") >> count.ran >> count.waited;
    counts.emplace(tid, std::move(count));
  }
  return counts;
}

// What each thread ran and waited between two counts, the busiest first.
std::vector<ThreadShare> thread_shares(const std::map<long, ThreadCount>& before,
                                       const std::map<long, ThreadCount>& after) {
  std::vector<ThreadShare> shares;
  for (const auto& [tid, count] : after) {
    auto was = before.find(tid);
    const unsigned long long ran0 = was == before.end() ? 0 : was->second.ran;
    const unsigned long long waited0 = was == before.end() ? 0 : was->second.waited;
    if (count.ran <= ran0 && count.waited <= waited0) continue;
    shares.push_back(ThreadShare{.name = count.name,
                                 .ran_ms = static_cast<double>(count.ran - std::min(ran0, count.ran)) / 1e6,
                                 .waited_ms = static_cast<double>(count.waited - std::min(waited0, count.waited)) / 1e6});
  }
  std::sort(shares.begin(), shares.end(), [](const ThreadShare& a, const ThreadShare& b) { return a.ran_ms > b.ran_ms; });
  return shares;
}

// The file worker that ran most over the edit: the one that took it in.
const ThreadShare* busiest_worker(const std::vector<ThreadShare>& shares) {
  for (const ThreadShare& share : shares)
    if (share.name == "Worker") return &share;
  return nullptr;
}

// Where each edit's time went, from the watcher's trace (base/edit_trace.h):
// median, p90 and p99 of each step, and the slowest edits step by step with
// the store's write transactions that held the writer while they waited.
struct TracedEdit {
  std::string key;
  // The bench began to write the new file beside the old one.
  Clock::time_point written;
  // The new file is on the disk and the rename over the old one begins:
  // the edit is made, and the latency is counted from here.
  Clock::time_point made;
  // The rename returned: the edit is the file's content and its events
  // are the kernel's and the watcher's from here.
  Clock::time_point renamed;
  Clock::time_point visible;
  // The processor time of each of the process's threads (the bench's own
  // aside) from right before the rename to the moment the edit showed.
  std::vector<ThreadShare> threads;
};


// The reads that waited as cold ones (CVN_BENCH_COLD_READ_MS) from an
// edit until it showed: how many the writing threads made one after the
// other and the other threads beside them, by statement and page kind,
// and the first edits' writer reads in order. CVN_BENCH_COLD_LIST names a
// file for every cold read ("edit ms-from-made waited-ms thread writer
// kind page statement real-read-ms"), to be mapped to tables afterwards.
// `span` names the windows: each edit until it showed, or after it showed
// until the next edit (what the previous edit's rest and flow rows read,
// holding the writer the next edit asks for), whose reads are listed to
// `list` (may be null).
void print_cold_reads(const std::vector<page_count::EditPages>& pages, const std::vector<TracedEdit>& traced,
                      std::string_view span, const char* list) {
  std::size_t any = 0;
  for (const auto& edit : pages) any += edit.cold.size();
  if (any == 0) return;
  auto kind_name = [](unsigned char kind) -> const char* {
    switch (kind) {
      case 2: return "index interior";
      case 5: return "table interior";
      case 10: return "index leaf";
      case 13: return "table leaf";
      default: return "other";
    }
  };
  std::vector<std::size_t> writer_counts, other_counts;
  std::vector<double> writer_waits;
  std::map<std::string, std::pair<std::size_t, std::map<std::string, std::size_t>>> by_statement;
  for (const auto& edit : pages) {
    std::size_t writer = 0, other = 0;
    double waited = 0;
    for (std::size_t at = 0; at < edit.cold.size(); ++at) {
      const page_count::ColdRead& read = edit.cold[at];
      if (edit.cold_by_writer[at]) {
        ++writer;
        waited += static_cast<double>(read.waited.count()) / 1000.0;
        auto& entry = by_statement[read.statement.substr(0, 110)];
        ++entry.first;
        ++entry.second[kind_name(read.kind)];
      } else {
        ++other;
      }
    }
    writer_counts.push_back(writer);
    other_counts.push_back(other);
    writer_waits.push_back(waited);
  }
  auto summary = [](auto values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double fraction) { return values[static_cast<std::size_t>(fraction * (values.size() - 1))]; };
    return fmt::format("median {}, p90 {}, p99 {}, worst {}", at(0.5), at(0.9), at(0.99), values.back());
  };
  fmt::print("cold reads per edit {} ({} edits):\n", span, pages.size());
  fmt::print("  by the writing threads: {}\n", summary(writer_counts));
  fmt::print("  their waits summed (ms): {}\n", summary(writer_waits));
  fmt::print("  by the other threads: {}\n", summary(other_counts));
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (const auto& [statement, entry] : by_statement) ranked.emplace_back(entry.first, statement);
  std::sort(ranked.rbegin(), ranked.rend());
  for (std::size_t i = 0; i < ranked.size() && i < 10; ++i) {
    std::string kinds;
    for (const auto& [kind, count] : by_statement[ranked[i].second].second)
      kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", count, kind);
    fmt::print("  {:.2f} per edit ({}): {}\n", static_cast<double>(ranked[i].first) / static_cast<double>(pages.size()),
               kinds, ranked[i].second);
  }
  auto ms_from = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  for (std::size_t edit = 0; edit < pages.size() && edit < traced.size() && edit < 3; ++edit) {
    fmt::print("  edit {} ({}), the writer's cold reads in order (ms from the rename):\n", edit, traced[edit].key);
    for (std::size_t at = 0; at < pages[edit].cold.size(); ++at)
      if (pages[edit].cold_by_writer[at]) {
        const page_count::ColdRead& read = pages[edit].cold[at];
        fmt::print("    {:7.1f} +{:5.1f}  {:<14} {}\n", ms_from(traced[edit].made, read.began),
                   static_cast<double>(read.waited.count()) / 1000.0, kind_name(read.kind), read.statement.substr(0, 90));
      }
  }
  if (list != nullptr) {
    std::ofstream out(list, std::ios::trunc);
    for (std::size_t edit = 0; edit < pages.size() && edit < traced.size(); ++edit)
      for (std::size_t at = 0; at < pages[edit].cold.size(); ++at) {
        const page_count::ColdRead& read = pages[edit].cold[at];
        out << edit << '\t' << ms_from(traced[edit].made, read.began) << '\t'
            << static_cast<double>(read.waited.count()) / 1000.0 << '\t' << read.thread << '\t'
            << (pages[edit].cold_by_writer[at] ? 'w' : '-') << '\t' << static_cast<int>(read.kind) << '\t' << read.page
            << '\t' << read.statement.substr(0, 100) << '\t' << static_cast<double>(read.read.count()) / 1000.0
            << '\n';
      }
  }
}

// A span's time on a processor and waiting for one, where it was counted.
std::string run_and_wait(const edit_trace::Span& span) {
  if (span.ran.count() == 0 && span.waited.count() == 0) return {};
  return fmt::format(" [ran {:.1f}, waited for a processor {:.1f}, {} page faults]",
                     std::chrono::duration<double, std::milli>(span.ran).count(),
                     std::chrono::duration<double, std::milli>(span.waited).count(), span.page_faults);
}

void print_stages(const std::vector<TracedEdit>& edits) {
  using edit_trace::Stage;
  std::vector<edit_trace::JobRecord> jobs = edit_trace::take_jobs();
  std::vector<edit_trace::Span> spans = edit_trace::take_spans();
  auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  // The steps: from the write to the first stage, between stages, from the
  // commit to the bench's query seeing it.
  constexpr std::size_t kSteps = edit_trace::kStageCount;
  std::vector<std::string> names;
  names.emplace_back("written -> made");
  names.emplace_back("made -> renamed");
  names.emplace_back("renamed -> seen");
  for (std::size_t stage = 1; stage < kSteps - 1; ++stage)
    names.push_back(fmt::format("{} -> {}", edit_trace::stage_name(static_cast<Stage>(stage - 1)),
                                edit_trace::stage_name(static_cast<Stage>(stage))));
  names.emplace_back("committed -> visible");
  struct Row {
    double total;
    std::vector<double> steps;
    const TracedEdit* edit;
    const edit_trace::JobRecord* job;
  };
  std::vector<Row> rows;
  for (const TracedEdit& edit : edits) {
    // The job that committed the edit: the last of its file taken before
    // it showed (its commit may be marked just after the query saw it).
    const edit_trace::JobRecord* found = nullptr;
    for (const auto& job : jobs) {
      const auto committed = job.at[static_cast<std::size_t>(Stage::Committed)];
      // (An event the first pass queued carries no time it was seen.)
      const auto seen = job.at[0] != Clock::time_point{} ? job.at[0] : job.at[static_cast<std::size_t>(Stage::Taken)];
      if (job.key == edit.key && committed != Clock::time_point{} && seen >= edit.written &&
          job.at[static_cast<std::size_t>(Stage::Taken)] <= edit.visible)
        found = &job;
    }
    if (found == nullptr) continue;
    Row row{.total = ms(edit.made, edit.visible), .steps = {}, .edit = &edit, .job = found};
    row.steps.push_back(ms(edit.written, edit.made));
    row.steps.push_back(ms(edit.made, edit.renamed));
    row.steps.push_back(found->at[0] == Clock::time_point{} ? 0.0 : std::max(0.0, ms(edit.renamed, found->at[0])));
    for (std::size_t stage = 1; stage < kSteps - 1; ++stage) {
      auto from = found->at[stage - 1], to = found->at[stage];
      row.steps.push_back(from == Clock::time_point{} || to == Clock::time_point{} ? 0.0 : ms(from, to));
    }
    row.steps.push_back(std::max(0.0, ms(found->at[static_cast<std::size_t>(Stage::Committed)], edit.visible)));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    fmt::print("no traced job matched an edit\n");
    return;
  }
  // CVN_BENCH_EDIT_LIST names a file for every traced edit's figures, one
  // line each (its key, the latency as the summary counts it, from the
  // rename's return, from the bench's write, then each step), so that runs
  // can be pooled edit by edit.
  if (const char* list = std::getenv("CVN_BENCH_EDIT_LIST")) {
    std::ofstream out(list, std::ios::trunc);
    out << "key\ttotal\tfrom rename\tfrom write";
    for (const std::string& name : names) out << '\t' << name;
    out << "\tbusiest worker ran\tbusiest worker waited\tother threads ran\n";
    for (const Row& row : rows) {
      out << row.edit->key << '\t' << row.total << '\t' << ms(row.edit->renamed, row.edit->visible) << '\t'
          << ms(row.edit->written, row.edit->visible);
      for (double step : row.steps) out << '\t' << step;
      const ThreadShare* own = busiest_worker(row.edit->threads);
      double others = 0;
      for (const ThreadShare& share : row.edit->threads)
        if (&share != own) others += share.ran_ms;
      out << '\t' << (own ? own->ran_ms : 0.0) << '\t' << (own ? own->waited_ms : 0.0) << '\t' << others << '\n';
    }
  }
  fmt::print("steps of an edit ({} of {} edits traced; ms):\n", rows.size(), edits.size());
  for (std::size_t step = 0; step < names.size(); ++step) {
    std::vector<double> values;
    for (const Row& row : rows) values.push_back(row.steps[step]);
    std::sort(values.begin(), values.end());
    auto at = [&](double fraction) { return values[static_cast<std::size_t>(fraction * (values.size() - 1))]; };
    fmt::print("  {:<24} median {:8.2f}  p90 {:8.2f}  p99 {:8.2f}  worst {:8.2f}\n", names[step], at(0.5), at(0.9),
               at(0.99), values.back());
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
  // CVN_BENCH_SLOWEST=N prints the N slowest edits (5 by default): a run's
  // tail is its slowest few, and what they share shows in twenty better than
  // in five.
  const char* slowest_text = std::getenv("CVN_BENCH_SLOWEST");
  const std::size_t slowest = slowest_text ? std::strtoul(slowest_text, nullptr, 10) : 5;
  fmt::print("slowest edits, step by step (ms; steps over 1 ms):\n");
  for (std::size_t i = 0; i < rows.size() && i < slowest; ++i) {
    const Row& row = rows[i];
    std::string steps;
    for (std::size_t step = 0; step < names.size(); ++step)
      if (row.steps[step] >= 1.0) steps += fmt::format(" [{} {:.1f}]", names[step], row.steps[step]);
    // (The edit's number is its rows' in CVN_BENCH_COLD_LIST.)
    fmt::print("  {:.1f} {} (edit {}):{}\n", row.total, row.edit->key, row.edit - edits.data(), steps);
    // Who had the processors meanwhile: the edit's worker is the busiest
    // one, the rest is what ran beside it in the process.
    std::string threads;
    for (const ThreadShare& share : row.edit->threads)
      if (share.ran_ms >= 0.5 || share.waited_ms >= 0.5)
        threads += fmt::format(" [{} ran {:.1f}, waited {:.1f}]", share.name, share.ran_ms, share.waited_ms);
    if (!threads.empty()) fmt::print("      threads in the edit:{}\n", threads);
    // What ran beside it: the write transactions that held the writer
    // while it waited for it, and any other work during the edit.
    const auto asked = row.job->at[static_cast<std::size_t>(Stage::LockAsked)];
    const auto begun = row.job->at[static_cast<std::size_t>(Stage::Begun)];
    const auto taken = row.job->at[static_cast<std::size_t>(Stage::Taken)];
    for (const auto& span : spans) {
      const bool writer = span.what == "write transaction";
      const auto from = writer ? asked : row.edit->made;
      const auto to = writer ? begun : row.edit->visible;
      // (The edit's own transaction is no wait.)
      if (writer && span.from >= asked && span.thread.starts_with("Worker") && span.from >= taken) continue;
      if (span.to > from && span.from < to && ms(span.from, span.to) >= 1.0)
        fmt::print("      beside it: {} of {} for {:.1f} ms ({:.1f} of it within the {}){}\n", span.what, span.thread,
                   ms(span.from, span.to), ms(std::max(span.from, from), std::min(span.to, to)),
                   writer ? "wait for the writer" : "edit", run_and_wait(span));
    }
  }
  // The work beside the edits over the run, by what it was and the thread
  // that ran it.
  // With the thread's time on a processor and waiting for one summed over
  // them: a step slower in the watcher than alone either ran longer or
  // waited for a processor, and the two call for different mends.
  struct Kind {
    std::vector<double> lengths;
    // Each one's time on a processor: a step that runs again and again
    // (the own-call linker's) is judged by what one run costs.
    std::vector<double> ran_each;
    double ran = 0, waited = 0;
    long page_faults = 0;
  };
  std::map<std::string, Kind> by_kind;
  for (const auto& span : spans) {
    // (The workers together: each is labelled by its number.)
    const std::string thread = span.thread.starts_with("Worker ") ? "Worker" : span.thread;
    Kind& kind = by_kind[span.what + " (" + thread + ")"];
    kind.lengths.push_back(ms(span.from, span.to));
    kind.ran += std::chrono::duration<double, std::milli>(span.ran).count();
    kind.ran_each.push_back(std::chrono::duration<double, std::milli>(span.ran).count());
    kind.waited += std::chrono::duration<double, std::milli>(span.waited).count();
    kind.page_faults += span.page_faults;
  }
  fmt::print("work over the run (ms):\n");
  for (auto& [name, kind] : by_kind) {
    auto& lengths = kind.lengths;
    std::sort(lengths.begin(), lengths.end());
    auto at = [&](double fraction) { return lengths[static_cast<std::size_t>(fraction * (lengths.size() - 1))]; };
    double total = 0;
    for (double length : lengths) total += length;
    fmt::print("  {:<40} {:5} of them: median {:8.2f}  p99 {:8.2f}  worst {:8.2f}", name, lengths.size(), at(0.5),
               at(0.99), lengths.back());
    if (kind.ran > 0) {
      std::sort(kind.ran_each.begin(), kind.ran_each.end());
      fmt::print("  (all {:.0f}: ran {:.0f}, waited for a processor {:.0f}; {} page faults; one ran median {:.1f})",
                 total, kind.ran, kind.waited, kind.page_faults, kind.ran_each[kind.ran_each.size() / 2]);
    }
    fmt::print("\n");
  }
}

// A tree's files may be hard links into a read-only corpus: an edit
// writes a new file beside the old one and renames it over it, as editors
// that keep a backup do, so the corpus's copy is never written. The new
// file is flushed to the disk before the rename, as such editors do too:
// ext4 otherwise flushes a file renamed over another inside the rename
// (68-263 ms on a disk other runs kept busy), which is the cost of making
// the bytes, not of taking them in. `made` is set right before the rename,
// once the bytes are on the disk: from there the edit is one rename away
// from being the file's content.
// `threads_at_made`, when given, takes the threads' counts right before
// `made` (off the clock).
bool replace_text(const fs::path& path, const std::string& text, Clock::time_point* made = nullptr,
                  std::map<long, ThreadCount>* threads_at_made = nullptr) {
  fs::path fresh = path;
  fresh += ".cvn-probe~";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fmt::print(stderr, "cannot write {}: {}\n", fresh.string(), std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const bool flushed = done == text.size() && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!flushed) {
    fmt::print(stderr, "cannot write {}: {}\n", fresh.string(), std::strerror(error));
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return false;
  }
  if (threads_at_made != nullptr) *threads_at_made = thread_counts();
  if (made != nullptr) *made = Clock::now();
  std::error_code renamed;
  fs::rename(fresh, path, renamed);
  if (renamed) {
    fmt::print(stderr, "cannot rename {} over {}: {}\n", fresh.string(), path.string(), renamed.message());
    return false;
  }
  return true;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the graph has (or no longer has) the node; false after
// `limit`. The store is asked again once a write of this process has
// committed since the last question (asleep until then:
// datalog::wait_for_scope_commit), and every 5 ms whatever it says. (A
// question of the store every 0.5 ms ran on the processor share of this
// very process, where the watcher runs: beside 25 busy loops the bench's
// thread took up to a third of what the edit's worker got while the bench
// waited for it. A look at the count every 0.5 ms, without the question,
// still woke this thread 2,000 times a second through each edit, every
// wake-up a wait for a processor counted against the process beside the
// edit's worker; an agent's query wakes no thread of the server before it
// comes. CVN_BENCH_LOOK_EVERY_HALF_MS=1 looks every 0.5 ms as before.)
bool wait_for_node(const backend::Backend& backend, const std::string& id, bool present,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  constexpr auto kAskAtLeastEvery = std::chrono::milliseconds(5);
  static const bool look_every_half_ms = [] {
    const char* text = std::getenv("CVN_BENCH_LOOK_EVERY_HALF_MS");
    return text != nullptr && *text == '1';
  }();
  const auto written = Clock::now();
  std::uint64_t asked_at = datalog::scope_commits();
  auto asked = written;
  if (has_node(backend, id) == present) return true;
  for (;;) {
    if (look_every_half_ms) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else {
      // (Asleep as an agent's query thread of the server is until asked.)
      base::QuickWake waking;
      (void)datalog::wait_for_scope_commit(asked_at, std::max(Clock::duration::zero(), asked + kAskAtLeastEvery - Clock::now()));
    }
    const auto now = Clock::now();
    if (now - written > limit) return false;
    const std::uint64_t commits = datalog::scope_commits();
    if (commits == asked_at && now - asked < kAskAtLeastEvery) continue;
    // (Read before the question: a commit after it moves it again.)
    asked_at = commits;
    asked = now;
    if (has_node(backend, id) == present) return true;
  }
}

int run_on_tree(const fs::path& given_root, std::size_t edits, std::size_t first_file) {
  const fs::path root = fs::canonical(given_root);
  if (std::getenv("CVN_CACHE_ROOT") == nullptr) {
    fmt::print(stderr, "--tree needs CVN_CACHE_ROOT (where the tree was indexed)\n");
    return 2;
  }
  ::setenv("CV_EMBED_AUTO", "false", 1);
  // Read once, at the first use: before anything of the store runs.
  ::setenv("CVN_EDIT_TRACE", "1", 1);
  // Before the store opens: every file it opens then goes through the count.
  page_count::install();
  // The slow disk's figures mean something only if its queue charges each
  // page read once: checked before the run rather than trusted.
  if (page_count::detail::cold_read_delay().count() > 0) {
    if (const std::string fault = page_count::check_cold_queue(); !fault.empty()) {
      fmt::print(stderr, "the simulated slow disk is wrong: {}\n", fault);
      return 1;
    }
  }
  // Edited files: .c files spread over the tree, in a fixed order.
  const std::vector<fs::path> sources = bench_tree::edit_candidates(root);
  if (sources.empty()) {
    fmt::print(stderr, "no .c file under {}\n", root.string());
    return 1;
  }
  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) {
    fmt::print(stderr, "cannot open the store: {}\n", opened.error().message());
    return 1;
  }
  // A tree not indexed yet is indexed here first (once: later runs find
  // it current), so one command makes the figures from a bare cache root.
  if (std::getenv("CVN_BENCH_TREE_INDEXED") == nullptr) {
    ::setenv("QUIET_INDEX", "1", 1);
    const auto index_start = Clock::now();
    auto indexed = backend::auto_index(*opened, config);
    if (!indexed) {
      fmt::print(stderr, "indexing: {}\n", indexed.error().one_line());
      return 1;
    }
    fmt::print("index run: {} files written in {:.1f} s\n", *indexed,
               std::chrono::duration<double>(Clock::now() - index_start).count());
  }
  auto backend = std::make_shared<const backend::Backend>(std::move(*opened));
  const auto start = Clock::now();
  auto loop = watcher::WatchLoop::start(watcher::WatchInputs{.config = config, .backend = backend});
  if (!loop) {
    fmt::print(stderr, "cannot start the watch loop: {}\n", loop.error().message());
    return 1;
  }
  // A first edit, not counted, shows the loop has taken in the tree (its
  // first check of every file comes before it: half a minute on Linux).
  // The clock starts once the new text is on the disk beside the file,
  // right before it is renamed over it (see replace_text): the first read
  // of a file on a busy disk took up to a few hundred ms, and the write of
  // the new one and the flush ext4 forced inside the rename up to 263 ms,
  // all of it counted as the watcher's before. The run's summary prints
  // the latency from the bench's write and from the rename's return too.
  // CVN_BENCH_REPEAT_FILES=N edits only the run's first N files, over and
  // over, as a developer edits the same few files: each edit after the
  // first N finds the pages its file's write needs as the last edit of that
  // file left them, where by default every edit is of a file no earlier
  // edit of the run touched.
  const char* repeat_text = std::getenv("CVN_BENCH_REPEAT_FILES");
  const std::size_t repeat = repeat_text ? std::strtoul(repeat_text, nullptr, 10) : 0;
  auto file_of = [&](std::size_t round) -> const fs::path& {
    return bench_tree::edited_in_round(sources, repeat > 0 ? round % repeat : round, first_file);
  };
  // CVN_BENCH_COLD_STORE=1 drops the store's own pages from the system's
  // page cache before each edit (posix_fadvise on its files alone): the
  // cold reads a disk kept busy by others' builds makes, without building
  // that load beside the bench.
  // CVN_BENCH_COLD_STORE=once drops them once, before the first counted
  // edit: the pages every edit reads (the trees' upper levels, the tables
  // the writes count in) are read again by the first edits and stay, and
  // what each edit meets cold is what no earlier one read, as on a machine
  // whose page cache others' builds keep full.
  const char* cold_text = std::getenv("CVN_BENCH_COLD_STORE");
  const bool evict_store = cold_text != nullptr && std::string_view(cold_text) == "1";
  const bool evict_once = cold_text != nullptr && std::string_view(cold_text) == "once";
  Clock::time_point written, made, renamed;
  std::map<long, ThreadCount> threads_at_made;
  // The new function's id, or nothing when the bench could not make the
  // edit (the file is left as it was).
  auto edit = [&](std::size_t round, std::map<fs::path, std::string>& originals) -> std::optional<std::string> {
    const fs::path& file = file_of(round);
    auto [kept, fresh] = originals.try_emplace(file);
    if (fresh) kept->second = read_text(file);
    const std::string name = fmt::format("cvn_watch_probe_{}", round);
    // Off the clock: the store's pages dropped from the system's cache, so
    // that the edit meets them cold as beside others' builds.
    if (evict_store || (evict_once && round == 0 && !originals.empty())) {
      (void)page_count::evict_store_pages();
      page_count::slow_cold_reads(true);
    }
    // At the top: after the file's last line a macro call without its
    // semicolon (module_exit(f)) would take the function in as its own.
    std::string text = fmt::format("int {}(void) {{ return {}; }}\n", name, round) + kept->second;
    written = Clock::now();
    if (!replace_text(file, text, &made, &threads_at_made)) return std::nullopt;
    renamed = Clock::now();
    return graph::node_id("./" + fs::relative(file, root).string(), parser::NodeKind::Function, name);
  };
  std::map<fs::path, std::string> originals;
  int status = 0;
  std::string last_probe = edit(edits, originals).value_or("");
  if (last_probe.empty()) {
    status = 1;
  } else if (!wait_for_node(*backend, last_probe, true, std::chrono::seconds(600))) {
    fmt::print(stderr, "the first edit never became visible\n");
    status = 1;
  } else {
    fmt::print("watch loop started and first edit seen after {:.1f} s\n",
               std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::vector<double> latencies;
  // CVN_BENCH_SETTLE_MS (50 by default) between an edit seen and the next:
  // long enough (some seconds) for the resolver to relink the edited file's
  // callers in between, whose pages are then counted after each edit.
  const char* settle_text = std::getenv("CVN_BENCH_SETTLE_MS");
  const std::chrono::milliseconds settle(settle_text ? std::strtoul(settle_text, nullptr, 10) : 50);
  std::vector<page_count::EditPages> pages, afterwards;
  std::vector<TracedEdit> traced;
  // The first edit's and the index run's records are not the run's.
  (void)edit_trace::take_jobs();
  (void)edit_trace::take_spans();
  for (std::size_t round = 0; round < edits && status == 0; ++round) {
    // What the previous edit left to do after it showed (its callers'
    // links, the WAL's copy), counted apart.
    if (round > 0) afterwards.push_back(page_count::take());
    else (void)page_count::take();
    std::optional<std::string> probe = edit(round, originals);
    if (!probe) {
      status = 1;
      break;
    }
    last_probe = *probe;
    if (!wait_for_node(*backend, last_probe, true)) {
      fmt::print(stderr, "edit {} ({}) never became visible\n", round, fs::relative(file_of(round), root).string());
      status = 1;
      break;
    }
    const auto visible = Clock::now();
    std::vector<ThreadShare> threads = thread_shares(threads_at_made, thread_counts());
    latencies.push_back(std::chrono::duration<double, std::milli>(visible - made).count());
    traced.push_back(TracedEdit{.key = "./" + fs::relative(file_of(round), root).string(),
                                .written = written,
                                .made = made,
                                .renamed = renamed,
                                .visible = visible,
                                .threads = std::move(threads)});
    pages.push_back(page_count::take());
    std::this_thread::sleep_for(settle);
  }
  page_count::slow_cold_reads(false);
  for (const auto& [file, text] : originals)
    if (!replace_text(file, text)) status = 1;
  // The loop takes the files back in before it stops: the last probe gone,
  // and a moment for the others written beside it.
  (void)wait_for_node(*backend, last_probe, false);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  (void)(*loop)->stop();
  if (!latencies.empty()) print_latencies(latencies, sources.size(), "from the rename of the flushed file", "50 ms at p99");
  if (!traced.empty()) {
    // The same from two other moments: the rename's return (the rename's
    // own time, the disk's, before any event can be seen, left out) and
    // the bench's write of the new file (its write and flush counted in,
    // as this bench counted before).
    auto print_from = [&](const char* from_what, Clock::time_point TracedEdit::*from) {
      std::vector<double> values;
      for (const TracedEdit& edit : traced)
        values.push_back(std::chrono::duration<double, std::milli>(edit.visible - edit.*from).count());
      std::sort(values.begin(), values.end());
      auto at = [&](double fraction) { return values[static_cast<std::size_t>(fraction * (values.size() - 1))]; };
      fmt::print("{}: median {:.1f} ms, p90 {:.1f} ms, p99 {:.1f} ms, worst {:.1f} ms\n", from_what, at(0.5), at(0.9),
                 at(0.99), values.back());
    };
    print_from("from the rename's return", &TracedEdit::renamed);
    print_from("from the bench's write", &TracedEdit::written);
    print_stages(traced);
  }
  if (!pages.empty()) print_pages(pages, "until the edit showed", std::getenv("CVN_BENCH_PAGE_LIST"));
  if (!pages.empty()) print_cold_reads(pages, traced, "until it showed", std::getenv("CVN_BENCH_COLD_LIST"));
  if (const auto* store = backend->embedded_store()) {
    const auto ahead = store->read_ahead_counts();
    fmt::print("new rows' pages read ahead: {} lookups, {} failed\n", ahead.run, ahead.failed);
  }
  if (!afterwards.empty()) print_pages(afterwards, "after it showed, until the next edit", nullptr);
  // (CVN_BENCH_COLD_AFTER_LIST: the file for those windows' cold reads.)
  if (!afterwards.empty())
    print_cold_reads(afterwards, traced, "after it showed, until the next edit", std::getenv("CVN_BENCH_COLD_AFTER_LIST"));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bench_session::enter_own_session();
  if (argc > 2 && std::string_view(argv[1]) == "--tree")
    return run_on_tree(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100,
                       argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0);
  std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  std::size_t edits = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
  spdlog::set_level(spdlog::level::warn);

  fs::path scratch = fs::temp_directory_path() / fmt::format("cvn-watch-bench-{}", ::getpid());
  fs::path root = scratch / "project";
  fs::create_directories(root / "src");
  ::setenv("CVN_CACHE_ROOT", (scratch / "cache").c_str(), 1);
  ::setenv("CV_EMBED_AUTO", "false", 1);
  for (std::size_t i = 0; i < files; ++i)
    write_text(root / "src" / fmt::format("m{}.py", i), module_text(i, fmt::format("entry_{}", i)));

  auto store = datalog_store::DatalogStore::open_migrating(scratch / "graph.datalog");
  if (!store) {
    fmt::print(stderr, "cannot open the store: {}\n", store.error().message());
    return 1;
  }
  auto backend = std::make_shared<const backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(*store));
  auto start = Clock::now();
  auto loop = watcher::WatchLoop::start(
      watcher::WatchInputs{.config = backend::WatchConfig{.root = root}, .backend = backend});
  if (!loop) {
    fmt::print(stderr, "cannot start the watch loop: {}\n", loop.error().message());
    return 1;
  }
  std::string last_first = graph::node_id(fmt::format("./src/m{}.py", files - 1), parser::NodeKind::Function,
                                          fmt::format("entry_{}", files - 1));
  while (!has_node(*backend, last_first)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Let the first pass's remaining jobs and the idle resolvers settle.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  double initial = std::chrono::duration<double>(Clock::now() - start).count() - 6;
  fmt::print("initial index of {} files through the watch loop: about {:.2f} s\n", files, initial);

  std::vector<double> latencies;
  for (std::size_t round = 0; round < edits; ++round) {
    std::size_t file = (round * 7919) % files;
    std::string name = fmt::format("edited_{}_{}", file, round);
    std::string key = fmt::format("./src/m{}.py", file);
    std::string id = graph::node_id(key, parser::NodeKind::Function, name);
    auto written = Clock::now();
    write_text(root / "src" / fmt::format("m{}.py", file), module_text(file, name));
    while (!has_node(*backend, id)) {
      if (Clock::now() - written > std::chrono::seconds(10)) {
        fmt::print(stderr, "edit {} never became visible\n", round);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  (void)(*loop)->stop();

  print_latencies(latencies, files, "from the write", "300 ms");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
