| schedule.k: dates, months added with Date:Add, weekday and month names, and number
| pictures with To:Str: a loan paid back in monthly instalments.
|
| Run:     kelp examples/schedule.k
| Run:     kelp examples/schedule.k 03/15/2024 500
| Writes:  schedule.txt, the schedule of payments: the first date (mm/dd/yyyy, default
|          01/31/2024) and the amount (default 1200) come from the command line.
|
| Things to notice: adding months to the 31st gives the last day of shorter months; "#"
| positions drop leading zeros, "0" positions keep them; a picture is also the width of the
| result, which Str:Aft trims; the words of the command line arrive as strings.
schedule:start(first, amount)
  New start, due, i, left, pay, interest, total
  If !first
    first = "01/31/2024"
  If !amount
    amount = 1200
  File:Create("schedule.txt")
  start = To:Date(first)
  due = start
  left = amount * 1
  pay = 210
  Schedule:Log("Loan of " + Str:Aft(To:Str(left, "#,###.00"), " ") + ", first payment " + Date:Str(due, "w, s d yyyy"))
  Schedule:Log(" no  due         day        payment   interest    balance")
  i = 0
  total = 0
  While left > 0
    ++i
    interest = Num:Int(left * 1.5) / 100
    If left + interest < pay
      pay = left + interest
    left = left + interest - pay
    total = total + interest
    Schedule:Log(To:Str(i, "###") + "  " + Date:Str(due, "yyyy-mm-dd") + "  " + Str:Pad(Date:Str(due, "w"), 9) + To:Str(pay, "###,###.00") + To:Str(interest, "#,###.00") + To:Str(left, "###,###.00"))
    due = Date:Add(start, 0, i, 0)
  Schedule:Log("interest paid " + Str:Aft(To:Str(total, "#,###.00"), " ") + "; last payment " + Date:Str(Date:Sub(due, 0, 1, 0), "mm/dd/yy"))
  File:Close("schedule.txt")

schedule:log(t)
  File:Write("schedule.txt", t)
