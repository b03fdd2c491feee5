  ---:              Demo line: the site's logic programs
  --:               Runs from start-up: a cycle that calls a subroutine
Program:            Cycle start Run, 100
  Wait:             CycleWait?=2.000                         # a program parameter
  Call:             Blink
  Repeat:           
Label:              Blink
  Wait:             0.500
  Repeat:                                                    # back after the call
  --:               The windows are built: the watch starts beside the cycle
Program:            PageTabsCreated start Pause, 100
  Start:            Watch
  Repeat:           
  --:               Just before the message loop: the cycle runs
Program:            BeforeApplicationRun start Pause, 100
  Run:              Cycle
  Repeat:           
  --:               The line was stopped: the cycle pauses
Program:            StopRun start Pause, 100
  Pause:            Cycle
  Repeat:           
  --:               Another user: the cycle starts afresh
Program:            UserChange start Pause, 100
  Start:            Cycle
  Repeat:           
  --:               Started by PageTabsCreated: waits, then looks again
Program:            Watch start Pause, 100
Label:              Watching
  Wait:             5.000
  Goto:             Watching
  -:                AutoAddEnd=Programs added by name go above this line
