| A library compiled into its own class file, which the program fills with data and rebuilds.
class:person name index:name city n f motto notes list friend

lib:hello(who)
  Return("hello " + who)

| Long enough to be stored in several blocks.
lib:count
  New n
  n = 0
  n = n + 1   | step 01 of a method that needs more than one block of its text
  n = n + 1   | step 02 of a method that needs more than one block of its text
  n = n + 1   | step 03 of a method that needs more than one block of its text
  n = n + 1   | step 04 of a method that needs more than one block of its text
  n = n + 1   | step 05 of a method that needs more than one block of its text
  n = n + 1   | step 06 of a method that needs more than one block of its text
  n = n + 1   | step 07 of a method that needs more than one block of its text
  n = n + 1   | step 08 of a method that needs more than one block of its text
  n = n + 1   | step 09 of a method that needs more than one block of its text
  n = n + 1   | step 10 of a method that needs more than one block of its text
  n = n + 1   | step 11 of a method that needs more than one block of its text
  n = n + 1   | step 12 of a method that needs more than one block of its text
  n = n + 1   | step 13 of a method that needs more than one block of its text
  n = n + 1   | step 14 of a method that needs more than one block of its text
  n = n + 1   | step 15 of a method that needs more than one block of its text
  n = n + 1   | step 16 of a method that needs more than one block of its text
  n = n + 1   | step 17 of a method that needs more than one block of its text
  n = n + 1   | step 18 of a method that needs more than one block of its text
  n = n + 1   | step 19 of a method that needs more than one block of its text
  n = n + 1   | step 20 of a method that needs more than one block of its text
  n = n + 1   | step 21 of a method that needs more than one block of its text
  n = n + 1   | step 22 of a method that needs more than one block of its text
  n = n + 1   | step 23 of a method that needs more than one block of its text
  n = n + 1   | step 24 of a method that needs more than one block of its text
  n = n + 1   | step 25 of a method that needs more than one block of its text
  n = n + 1   | step 26 of a method that needs more than one block of its text
  n = n + 1   | step 27 of a method that needs more than one block of its text
  n = n + 1   | step 28 of a method that needs more than one block of its text
  n = n + 1   | step 29 of a method that needs more than one block of its text
  n = n + 1   | step 30 of a method that needs more than one block of its text
  n = n + 1   | step 31 of a method that needs more than one block of its text
  n = n + 1   | step 32 of a method that needs more than one block of its text
  n = n + 1   | step 33 of a method that needs more than one block of its text
  n = n + 1   | step 34 of a method that needs more than one block of its text
  n = n + 1   | step 35 of a method that needs more than one block of its text
  n = n + 1   | step 36 of a method that needs more than one block of its text
  n = n + 1   | step 37 of a method that needs more than one block of its text
  n = n + 1   | step 38 of a method that needs more than one block of its text
  n = n + 1   | step 39 of a method that needs more than one block of its text
  n = n + 1   | step 40 of a method that needs more than one block of its text
  n = n + 1   | step 41 of a method that needs more than one block of its text
  n = n + 1   | step 42 of a method that needs more than one block of its text
  n = n + 1   | step 43 of a method that needs more than one block of its text
  n = n + 1   | step 44 of a method that needs more than one block of its text
  n = n + 1   | step 45 of a method that needs more than one block of its text
  n = n + 1   | step 46 of a method that needs more than one block of its text
  n = n + 1   | step 47 of a method that needs more than one block of its text
  n = n + 1   | step 48 of a method that needs more than one block of its text
  n = n + 1   | step 49 of a method that needs more than one block of its text
  n = n + 1   | step 50 of a method that needs more than one block of its text
  n = n + 1   | step 51 of a method that needs more than one block of its text
  n = n + 1   | step 52 of a method that needs more than one block of its text
  n = n + 1   | step 53 of a method that needs more than one block of its text
  n = n + 1   | step 54 of a method that needs more than one block of its text
  n = n + 1   | step 55 of a method that needs more than one block of its text
  n = n + 1   | step 56 of a method that needs more than one block of its text
  n = n + 1   | step 57 of a method that needs more than one block of its text
  n = n + 1   | step 58 of a method that needs more than one block of its text
  n = n + 1   | step 59 of a method that needs more than one block of its text
  n = n + 1   | step 60 of a method that needs more than one block of its text
  Return(n)
