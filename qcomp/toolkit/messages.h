// Private window message numbers. They are fixed: logic programs and other windows post them
// by number. Every number the program uses is kept here, once.
#pragma once

namespace Msg {

constexpr int WM_USER = 0x400;

// Positioning answers (the completion number itself is chosen by the caller; 1034 unless it
// says otherwise). The positioning window posts 1224 to itself when a run has ended.
constexpr int PosDone = 1034;
constexpr int PosNoMoveOrWrongDir = 1037;
constexpr int PosTooFarBack = 1038;
constexpr int PosRunEnded = 1224;

// Inverter fault notice from a line's watchdog.
constexpr int InverterFault = 1124;
// Handshakes of the stations, as logic programs post them (W the station's tag, L 0); the
// simulator window posts them itself in simulation.
constexpr int CutDone = 0x464;
constexpr int CutIsUp = 0x466;
constexpr int PressDone = 0x467;
constexpr int PressIsUp = 0x469;
constexpr int RearCutDone = 0x46A;
constexpr int RearCutIsUp = 0x46B;
constexpr int PunchDone = 0x46E;
constexpr int PunchIsUp = 0x470;
constexpr int Punch2Done = 0x473;
constexpr int Punch2IsUp = 0x474;
// The simulator window asks the main window to choose the material, the coil.
constexpr int ChooseMaterial = 0x46C;
constexpr int ChooseCoil = 0x46D;
// The simulator's stack was emptied.
constexpr int StackEmptied = 0x471;
// "SimuDo" from a logic program, handed on to the simulator window (W station, L action).
constexpr int SimuDo = 0x472;
// The machine control window shows itself (posted to itself when a command met a bad inverter).
constexpr int ShowMachineControl = 0x465;
// An inverter's fault for the main window: W the slave address, L the inverter index + 1.
constexpr int InverterError = 0x482;
// The machine-wide stop state changed: W the state, L 0.
constexpr int StopChanged = 0x5F4;

// The production cycle (the main window). Answers of the positioning controllers, chosen by
// the main window as each goal's done message.
constexpr int GoalSheet = 0x40A;
constexpr int GoalTile = 0x40B;
constexpr int GoalCoG = 0x40C;
constexpr int RunNoMove = 0x40D;      // "WmRunNoMove": W 1 does not move, 2 wrong direction
constexpr int TooMuchBack = 0x40E;
constexpr int GoalConveyor = 0x40F;
constexpr int GoalRear = 0x485;
constexpr int GoalPunch = 0x489;
constexpr int GoalNearHole = 0x48B;
constexpr int GoalPunch2 = 0x48F;
constexpr int GoalMust = 0x491;
constexpr int GoalOverPass = 0x492;
// What logic programs post to the main window through their "Post" steps.
constexpr int CutIsNotUp = 0x465;
constexpr int PressIsNotUp = 0x468;
constexpr int PunchIsNotUp = 0x46F;
constexpr int Punch2IsNotUp = 0x475;
constexpr int LineMustWait = 0x47D;
constexpr int LineMustStop = 0x47E;
constexpr int ErrorPulse = 0x47F;
constexpr int HydrStop = 0x480;
constexpr int HydrStart = 0x481;
constexpr int EmergencyStop = 0x483;
constexpr int LightPort = 0x484;
constexpr int RearCutHome = 0x486;
constexpr int GotInCarry = 0x487;
constexpr int InCutPosition = 0x488;
constexpr int MustStartCreasing = 0x48A;
constexpr int DoNotMove = 0x48C;
constexpr int ContinueRun = 0x48D;
constexpr int ShowMessage = 0x48E;    // also "ShowPop"; the text travels with the message
constexpr int NewMustGoal = 0x490;
// The main window posts itself a switch of its function tabs: W the tab's index.
constexpr int TabSwitch = 0x493;
// The greasing window's and the service window's entries of the post-message registry.
constexpr int GreasingStart = 0x590;
constexpr int GreasingOK = 0x591;
constexpr int GreasingTimeOut = 0x592;
constexpr int ServEmergencyStop = 0x85A;
constexpr int ServLightPort = 0x85B;

// Change notice of the tables.
constexpr int TableChanged = 0x784;

// Remote commands from the external database module.
constexpr int RemoteCommand = 0xBD0;

// The error log's queues: a line waits for the window list, the log file or the extra writer.
// Posted to the log's own handle, so 1124 does not meet the inverter fault notice.
constexpr int ErrorLogWindowLine = WM_USER + 100;
constexpr int ErrorLogFileLine = WM_USER + 101;
constexpr int ErrorLogExtraLine = WM_USER + 102;

} // namespace Msg
