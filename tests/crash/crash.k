| A write-heavy program for the crash tests: run RUN adds COUNT items to its class file, each a
| structure with a long label, a text of three lines and an array of five members, found through
| a rule ("item", RUN, i); every 7th item is deleted three items later and every 5th has its
| label changed five items later. Every EVERY items it flushes and then appends "RUN N" to
| progress.txt: everything before item N of run RUN is in the class file from then on.
|
|   kelp crash.k RUN COUNT EVERY      write (the run is killed at some point)
|   kelp crash.klp check [RUN]        check the runs in progress.txt (RUN whole, the others at
|                                     their first items and around their last flush; every
|                                     run whole without RUN), write check.txt
class:item run n label notes parts

crash:start(run, count, every)
  If run == "check"
    Crash:Check(To:Num(count))
    Kelp:Exit(0)
  Crash:Write(To:Num(run), To:Num(count), To:Num(every))
  Kelp:Exit(0)

crash:write(run, count, every)
  New rule:r, i, it, old
  r->type = 7
  r->obj = "item"
  r->att = run
  For (i = 1 Thru count)
    r->val = i
    r->ptr = Crash:Make(run, i)
    Rule:Add(r)
    If (i > 3) and ((i - 3) % 7 == 0)
      Crash:Delete(run, i - 3)
    If (i > 5) and ((i - 5) % 5 == 0)
      old = Crash:Find(run, i - 5)
      If old
        old->label = Crash:Label(run, i - 5, "changed")
    If (i % every == 0) or (i == count)
      Kelp:Flush(0)
      File:Write("progress.txt", run + " " + i)
      File:Close("progress.txt")

crash:make(run, i)
  New item:it, t, k
  it->run = run
  it->n = i
  it->label = Crash:Label(run, i, "first")
  t = Text:Add("notes of item " + i + " of run " + run, Null)
  Text:Add("a second line, long enough to be more than a word or two: " + i, t)
  Text:Add("the third and last line", t)
  it->notes = t
  For (k = 1 Thru 5)
    it->parts[k] = "part " + k + " of item " + i
  Return it

crash:label(run, i, how)
  Return "item " + i + " of run " + run + ", label " + how + ", long enough for a string of its own"

crash:find(run, i)
  New rule:r
  r->type = 7
  r->obj = "item"
  r->att = run
  r->val = i
  r->klen = 3
  Rule:Find(r)
  If r->fnd
    Return r->ptr
  Return Null

crash:delete(run, i)
  New rule:r, it
  r->type = 7
  r->obj = "item"
  r->att = run
  r->val = i
  r->klen = 3
  Rule:Find(r)
  If r->fnd
    it = r->ptr
    Rule:Del(r)
    Kelp:Del(it)

| For every run in progress.txt (its last line for that run counts): every item up to N is there
| and intact, or gone when it was deleted before N; what the run did after item N (it may have
| been flushed before the run ended) may be there or not, and is intact where it is.
crash:check(whole)
  New line, run, n, i, runs, bad, checked, seen, full
  runs[1] = 0
  File:Create("check.txt")
  If !File:Exist("progress.txt", 0)
    File:Write("check.txt", "nothing flushed")
    File:Close("check.txt")
    Return
  line = File:Read("progress.txt")
  While line
    run = To:Num(Word:At(line, 1))
    n = To:Num(Word:At(line, 2))
    runs[run] = n
    line = File:Read("progress.txt")
  bad = 0
  checked = 0
  For (run = 1 Thru Arr:Len(runs))
    n = runs[run]
    If n
      full = !whole or whole == run
      seen = Crash:CheckRun(run, n, full)
      If seen < 0
        bad = bad + 1
      Else
        checked = checked + seen
  If bad
    File:Write("check.txt", "checked " + checked + ", runs with a fault: " + bad)
  Else
    File:Write("check.txt", "checked " + checked + ", all intact")
  File:Close("check.txt")

crash:checkrun(run, n, full)
  New i, it, gone, maygo, changed, maybe, problem, count
  count = 0
  i = 0
  While i < n + 40
    i = i + 1
    If !full and i > 20 and i < n - 60
      i = n - 60
    it = Crash:Find(run, i)
    gone = (i % 7 == 0) and (i + 3 <= n)
    maygo = (i % 7 == 0) or (i > n)
    changed = (i % 5 == 0) and (i + 5 <= n)
    problem = ""
    If gone and it
      problem = "deleted item found"
    If !maygo and !it
      problem = "item lost"
    If it and !problem
      maybe = (i % 5 == 0) and !changed
      problem = Crash:Intact(it, run, i, changed, maybe)
    If problem
      File:Write("check.txt", "run " + run + " item " + i + ": " + problem)
      Return -1
    If it
      count = count + 1
  Return count

| changed: the label must have been changed; maybe: it may have been changed or not.
crash:intact(it, run, i, changed, maybe)
  New t, k
  If it->run != run or it->n != i
    Return "wrong item " + it->run + " " + it->n
  If it->label != Crash:Label(run, i, "first") and it->label != Crash:Label(run, i, "changed")
    Return "label " + it->label
  If changed and it->label != Crash:Label(run, i, "changed")
    Return "label not changed"
  If !changed and !maybe and it->label != Crash:Label(run, i, "first")
    Return "label changed"
  t = it->notes
  If Text:Len(t, 0, 0) != 3 or Text:At(t, 1) != "notes of item " + i + " of run " + run or Text:At(t, 3) != "the third and last line"
    Return "notes"
  For (k = 1 Thru 5)
    If it->parts[k] != "part " + k + " of item " + i
      Return "part " + k
  Return ""
