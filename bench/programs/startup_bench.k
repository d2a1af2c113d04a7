startup_bench:start
  Kelp:Exit(0)
