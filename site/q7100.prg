  ---:              Demo line: the site's logic programs
  --:               Counts kept by the programs, saved beside this file's settings
  Double:           SheetsCut?=0.0000                        # sheets the cutter has cut
  --:               What the carry window gives its programs
  Double:           CarryStartTime?=0.0000
  Double:           CarryStartPos?=0.0000
  Double:           CarryStartHz?=0.0000
  Double:           CarryRetHz?=0.0000
  Double:           CarrySlowTime?=0.0000
  Double:           CarrySlowHz?=0.0000
  Double:           CarryBackSlowTime?=0.0000
  Double:           CarryBackSlowHz?=0.0000
  Double:           CarryBackHz?=0.0000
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
  --:               Just before the message loop: the programs move the simulator's blades,
  --:               the line inverter's frequency switches the brake and the run lamp, and
  --:               the cycle runs
Program:            BeforeApplicationRun start Pause, 100
  Post:             24 SimuDo;99;1
  SetExtraProg:     Ohjaus.MainInverter.0 LineStops          # comes to 0
  SetExtraProg:     Ohjaus.MainInverter.1 LineRuns           # comes positive
  SetExtraProg:     Ohjaus.MainInverter.2 LineRuns           # comes negative
  Run:              Cycle
  Repeat:           
  --:               The line motor turns: brake released, run lamp on
Program:            LineRuns start Pause, 10
  DoAOutOn:         30 Line brake release
  DoAOutOn:         31 Run lamp
  Repeat:           
  --:               The line motor stands: run lamp off, brake on
Program:            LineStops start Pause, 10
  DoAOutOff:        31 Run lamp
  DoAOutOff:        30 Line brake release
  Repeat:           
  --:               The line was stopped: the cycle pauses
Program:            StopRun start Pause, 100
  Pause:            Cycle
  Repeat:           
  --:               Another user: the cycle starts afresh
Program:            UserChange start Pause, 100
  Start:            Cycle
  Repeat:           
  --:               Started by PageTabsCreated: virtual counter 20 follows the length counter,
  --:               then the horn sounds while the stack is full
Program:            Watch start Pause, 100
  SetCounter:       1.0;20;m                                 # counter 1 is the strip length
Label:              Watching
  CondAInpOn:       10 Stack full=w
  DoAOutOn:         32 Alarm horn
  CondAInpOff:      10 Stack full=w
  DoAOutOff:        32 Alarm horn
  Goto:             Watching
  ---:              The production line: one program for every event the main window starts
  --:               Before every sheet: the run goes on only with the safety circuit closed
Program:            OnStartRun start Pause, 10
  CondAInpOn:       0 Emergency stop OK=O
  IfFalseGoto:      SafetyOpen
  CondAInpOn:       1 Safety gate closed=O
  IfFalseGoto:      SafetyOpen
  Post:             26 ContinueRun;0;0
  Repeat:           
Label:              SafetyOpen
  Post:             10 LineMustStop;0;0
  Post:             27 ShowMessage;7;0;Safety circuit open: emergency stop or gate
  Repeat:           
  --:               Hydraulics on: the pump needs a second to build pressure
Program:            HydrStart start Pause, 10
  DoAOutOn:         24 Hydraulic pump
  Wait:             1.000
  Post:             12 HydrStart;0;0
  Repeat:           
  --:               Hydraulics off after the idle time
Program:            HydrStop start Pause, 10
  DoAOutOff:        24 Hydraulic pump
  Post:             13 HydrStop;0;0
  Repeat:           
  ---:              Blades: the programs open the valves and start the strokes; in the simulator
  ---:              the blades answer through the station inputs (i cut is down/up ...)
  --:               Cutter down: at the bottom the valve closes, the cut is told and counted,
  --:               and the strip's reading goes to the log
Program:            Cut start Pause, 10
  DoAOutOff:        26 Cutter up valve
  DoAOutOn:         25 Cutter down valve
  Post:             24 SimuDo;10;1                           # the stroke starts
  CondAInpOn:       4 i cut is down
  DoAOutOff:        25 Cutter down valve
  Post:             1 CutDone;10;0
  Calc:             p SheetsCut? + 1.0000
  GetCounter:       0.0;1
  Post:             32 ShowPop;3;0                           # log, do not stop
  Repeat:           
  --:               Cutter up: at the top the valve closes and the cutter is up
Program:            CutLiftUp start Pause, 10
  DoAOutOff:        25 Cutter down valve
  DoAOutOn:         26 Cutter up valve
  Post:             24 SimuDo;10;2                           # the return starts
  CondAInpOn:       3 i cut is up=W
  DoAOutOff:        26 Cutter up valve
  Post:             3 CutIsUp;10;0
  Repeat:           
  --:               Rear cutter; with IO Simu the simulator's blade posts RearCutDone
Program:            RearCut start Pause, 10
  Repeat:           
  --:               Both presses down; with IO Simu the simulator's blade posts PressDone
Program:            PressAll start Pause, 10
  Repeat:           
  --:               Press 1 down: at the bottom the valve closes and the press is told done
Program:            Press start Pause, 10
  DoAOutOff:        28 Press up valve
  DoAOutOn:         27 Press down valve
  Post:             24 SimuDo;1;1
  CondAInpOn:       6 i press is down
  DoAOutOff:        27 Press down valve
  Post:             4 PressDone;1;0
  Repeat:           
  --:               Press 2 down; with IO Simu the simulator's blade posts PressDone
Program:            Press2 start Pause, 10
  Repeat:           
  --:               Both presses down by hand
Program:            PressManAll start Pause, 10
  Repeat:           
  --:               Press 1 down by hand
Program:            PressMan start Pause, 10
  Repeat:           
  --:               Press 2 down by hand
Program:            PressMan2 start Pause, 10
  Repeat:           
  --:               Both presses up; with IO Simu the simulator's blade posts PressIsUp
Program:            PressLiftUpAll start Pause, 10
  Repeat:           
  --:               Press 1 up: at the top the valve closes and the press is up
Program:            PressLiftUp start Pause, 10
  DoAOutOff:        27 Press down valve
  DoAOutOn:         28 Press up valve
  Post:             24 SimuDo;1;2
  CondAInpOn:       5 i press is up=W
  DoAOutOff:        28 Press up valve
  Post:             6 PressIsUp;1;0
  Repeat:           
  --:               Press 2 up; with IO Simu the simulator's blade posts PressIsUp
Program:            PressLiftUp2 start Pause, 10
  Repeat:           
  --:               Punch 1 down; with IO Simu the simulator's blade posts PunchDone
Program:            Punch start Pause, 10
  Repeat:           
  --:               Punch 2 down; with IO Simu the simulator's blade posts Punch2Done
Program:            Punch2 start Pause, 10
  Repeat:           
  --:               Punch 1 up; with IO Simu the simulator's blade posts PunchIsUp
Program:            PunchLiftUp start Pause, 10
  Repeat:           
  --:               Punch 2 up; with IO Simu the simulator's blade posts Punch2IsUp
Program:            PunchLiftUp2 start Pause, 10
  Repeat:           
  ---:              Events with nothing to do on this line
  --:               Oil spray after a press stroke
Program:            StartSpray start Pause, 10
  Repeat:           
  --:               Oil spray switched on
Program:            Spray start Pause, 10
  Repeat:           
  --:               Ejector at the cut
Program:            Ejector start Pause, 10
  Repeat:           
  --:               Sheet drop after a cut: the drop flaps open for 0.3 s
Program:            Drop start Pause, 10
  DoAOutOn:         34 Sheet drop
  Wait:             0.300
  DoAOutOff:        34 Sheet drop
  Repeat:           
  --:               Drop and push the stack
Program:            DropPush start Pause, 10
  Repeat:           
  --:               Slow run to the next hole
Program:            RunToHoleWait start Pause, 10
  Repeat:           
  --:               STOP pressed
Program:            StopPressed start Pause, 10
  Repeat:           
  --:               The batch paused
Program:            RunPaused start Pause, 10
  Repeat:           
  --:               Ready for the next sheet
Program:            ReadyToDo start Pause, 10
  Repeat:           
  --:               The order line is ready
Program:            OrderLineIsReady start Pause, 10
  DoAOutOn:         32 Alarm horn
  Post:             27 ShowMessage;7;0;Order line ready
  Wait:             1.000
  DoAOutOff:        32 Alarm horn
  Repeat:           
  --:               The order is ready
Program:            OrderIsReady start Pause, 10
  DoAOutOn:         32 Alarm horn
  Post:             27 ShowMessage;7;0;Order ready
  Wait:             1.000
  DoAOutOff:        32 Alarm horn
  Repeat:           
  --:               The coil in the machine is not the order's material
Program:            WrongMaterial start Pause, 10
  DoAOutOn:         32 Alarm horn
  Post:             27 ShowMessage;7;0;The coil is not the order's material
  Wait:             1.000
  DoAOutOff:        32 Alarm horn
  Repeat:           
  --:               The stack must be emptied first
Program:            StackNotEmpty start Pause, 10
  Repeat:           
  --:               The order line is ready in the machine
Program:            OrderLineIsReadyIn start Pause, 10
  Repeat:           
  --:               The order is ready in the machine
Program:            OrderIsReadyIn start Pause, 10
  Repeat:           
  --:               The operator cleared an emergency stop
Program:            ClearEmergency start Pause, 10
  Repeat:           
  --:               The operator cleared the light port
Program:            ClearLightPort start Pause, 10
  Repeat:           
  --:               The operator made the rear cut by hand
Program:            RearCutManualDone start Pause, 10
  Repeat:           
  --:               The operator closed the message page
Program:            MessagePageOk start Pause, 10
  Repeat:           
  --:               The simulator's stack was emptied
Program:            ClearConveyerStack start Pause, 10
  Repeat:           
  --:               Side move vacuum on
Program:            SideVacuumOn start Pause, 10
  Repeat:           
  --:               Side move vacuum off
Program:            SideVacuumOff start Pause, 10
  Repeat:           
  --:               Side mover home while held
Program:            SideLiftHome start Pause, 10
  Repeat:           
  --:               Side mover out while held
Program:            SideLiftOut start Pause, 10
  Repeat:           
  --:               Side lift up while held
Program:            SideLiftUp start Pause, 10
  Repeat:           
  --:               Side lift down while held
Program:            SideLiftDown start Pause, 10
  Repeat:           
  --:               Side mover and lift released
Program:            SideLiftStop start Pause, 10
  Repeat:           
  --:               The side move tab was opened
Program:            SideActivate start Pause, 10
  Repeat:           
  --:               The side move tab was left
Program:            SideDeActivate start Pause, 10
  Repeat:           
  --:               The external manual buttons are in use
Program:            ManualStart start Pause, 10
  Repeat:           
  --:               The external manual buttons are no more in use
Program:            ManualStop start Pause, 10
  Repeat:           
  --:               A simulator sheet is about to be loaded
Program:            OnBeforeLoadSimulatorSheet start Pause, 10
  Repeat:           
  --:               A simulator sheet was loaded
Program:            OnLoadSimulatorSheet start Pause, 10
  Repeat:           
  --:               The carry (inverter "Carry", a simulated set): the carry window sets the
  --:               parameters, then starts these. It meets the sheet past the cutter and takes it away.
  --:               The carry starts after the time the window computed, at the sheet's speed
Program:            CarryStart start Pause, 10
  Wait:             CarryStartTime?=0.000
  Calc:             p CarryStartHz? Push
  Inverter:         Carry;Hz;Pop
  Wait:             3.000                                    # at the end of its travel
  Inverter:         Carry;Hz;0.0
  Repeat:           
  --:               The line slows down: the carry follows
Program:            CarrySlow start Pause, 10
  Wait:             CarrySlowTime?=0.000
  Calc:             p CarrySlowHz? Push
  Inverter:         Carry;Hz;Pop
  Repeat:           
  --:               The line runs back: the carry too
Program:            CarryBack start Pause, 10
  Calc:             p CarryBackHz? Push
  CalcStack:        s +/-
  Inverter:         Carry;Hz;Pop
  Repeat:           
  --:               The line slows down backwards: the carry follows
Program:            CarryBackSlow start Pause, 10
  Wait:             CarryBackSlowTime?=0.000
  Calc:             p CarryBackSlowHz? Push
  CalcStack:        s +/-
  Inverter:         Carry;Hz;Pop
  Repeat:           
  --:               The line stopped after running back
Program:            CarryJustStop start Pause, 10
  Inverter:         Carry;Hz;0.0
  Repeat:           
  --:               The cut: the carry takes the cut sheet out and stops
Program:            CarryOut start Pause, 10
  Calc:             p CarryRetHz? Push
  Inverter:         Carry;Hz;Pop
  Wait:             1.000
  Inverter:         Carry;Hz;0.0
  Repeat:           
  --:               Back to its waiting place
Program:            CarryRet start Pause, 10
  Calc:             p CarryRetHz? Push
  CalcStack:        s +/-
  Inverter:         Carry;Hz;Pop
  Wait:             1.000
  Inverter:         Carry;Hz;0.0
  Repeat:           
  --:               Short sheets: the carry goes out of the way
Program:            CarryAway start Pause, 10
  Inverter:         Carry;Hz;-10.0
  Wait:             2.000
  Inverter:         Carry;Hz;0.0
  Repeat:           
  -:                AutoAddEnd=Programs added by name go above this line
