/* The order communication module: what a site's module exports for the line program.
 *
 * A module is a shared library ("libcommorder.so" for the stored name "commorder.dll") that
 * exports some or all of the twenty C functions below. The program looks each one up by name
 * after loading; a missing function is simply never called (the program then goes on as if
 * the module had agreed). The program searches the library beside its executable first,
 * then the system's library path; a name with a "/" is used as it is.
 *
 * Texts. Every text in either direction is a zero-terminated string of one-byte characters
 * (ISO 8859-1). An answer is written into a buffer the program provides: COMM_BUFFER_SIZE
 * bytes, the first one zero on entry. The answer and its terminating zero must fit those
 * bytes; the program never reads beyond them, cuts an answer at its first zero byte, and logs
 * an answer that is not terminated within them or that wrote past them.
 *
 * Results. A function returning int32_t answers true or false in its low byte (0 false).
 *
 * Threads. The program calls every function on its window thread and waits for nothing but
 * the call itself: do not block in a call. The module may start threads of its own. From any
 * thread it may report lines through the two functions it receives with CommTellErrorPointer,
 * and signal a waiting remote command by posting COMM_MSG_REMOTE_COMMAND through the function
 * CommFindPostMessage() finds; the program then asks CommGetCommand on its window thread.
 *
 * Unloading. The program unloads the module (dlclose) when the link is switched off or the
 * program ends; no entry is called for it. A module with threads stops and joins them in a
 * destructor function of the library (__attribute__((destructor)) or a static object), and
 * nothing of it may run after that returns.
 */
#ifndef COMMORDER_SDK_H
#define COMMORDER_SDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_BUFFER_SIZE 256
/* The message that tells the program's window a remote command is waiting. */
#define COMM_MSG_REMOTE_COMMAND 0xBD0

#define COMM_EXPORT __attribute__((visibility("default")))

/* ---- What the program hands to the module -------------------------------------------- */

/* Registers an error type of the module: `*handle` receives it (the existing type for a code
 * already known). `code` is a short text written into every line ("cmx"), `text` its
 * description in the error options. Returns 1 when a new type was made. Any thread. */
typedef int32_t (*TExtRegisterError)(void **handle, const char *code, const char *text,
                                     uint8_t countsToLimit, uint8_t show, uint8_t log);
/* Reports a line under a handle from the register function; other handles are ignored.
 * Any thread; the call does not wait for the log. */
typedef void (*TExtPostError)(void *handle, const char *message);
/* Posts a message to a window handle of the program (the one CommStartRemote gave). Only
 * COMM_MSG_REMOTE_COMMAND is accepted. Returns 1 when queued, 0 for a handle that no longer
 * exists (the message is dropped) or another message. Any thread; never waits. */
typedef int32_t (*TExtPostMessage)(int32_t handle, uint32_t message, intptr_t wParam, intptr_t lParam);

/* The program exports its post function under this name. */
#define COMM_POST_MESSAGE_NAME "ExtPostMessage"

/* ---- The module's entries (the program looks them up by these names) -------------------- */

/* The next order for the machine: the name of an order file in `answer`. */
typedef int32_t (*TCommGetNextOrder)(char *answer);
/* The name of an order file the module has ready, or an empty answer. */
typedef int32_t (*TCommGetOrderFileName)(char *answer);
/* Coils for an order: `request` is "order" or "order;material;colour"; `answer` names an
 * order file that carries them. */
typedef int32_t (*TCommGetCoilList)(const char *request, char *answer);
/* One coil's data, as an order file named in `answer`; false: the coil is not known. */
typedef int32_t (*TCommGetCoilInfo)(const char *coil, char *answer);
/* The current order changed (told once per change). */
typedef int32_t (*TCommInformOrderIn)(const char *order);
/* The operator moved on from an order that is ready in the machine. */
typedef int32_t (*TCommInformOrderReadyInMachine)(const char *order);
/* An order was finished and archived. */
typedef int32_t (*TCommInformOrderReady)(const char *order);
/* Print the order's papers: `what` is "ORDER" or "LABEL". */
typedef int32_t (*TCommPrintOrder)(const char *order, const char *what);
/* The order shown as being produced changed. */
typedef int32_t (*TCommInformStartProduction)(const char *order);
/* The coil in the machine changes; false refuses. "-" as the old coil: the new one is empty. */
typedef int32_t (*TCommInformRollChange)(const char *oldCoil, const char *newCoil);
/* A rear cut was made on the coil in the machine. */
typedef int32_t (*TCommInformRearCutDone)(const char *coil);
/* The order is about to be deleted; false refuses. */
typedef int32_t (*TCommCancelOrder)(const char *order);
/* A finished order's used material is ready: write into `fileName` the file the program is to
 * move the sheet records to (the coil records go to "r" + its name in the same folder). If
 * that file exists, the new records are appended to it without a second header; the program
 * never moves the records to another file system. `text` is not used. */
typedef int32_t (*TCommPrepareForUsedMaterial)(char *fileName, char *text);
/* The records were moved to the names given; true: the program notes the time. */
typedef int32_t (*TCommInformUsedMaterial)(void);
/* The module's last message; asked after every call except CommGetCommand. */
typedef int32_t (*TCommLastError)(char *answer);
/* Shows the module's options window. */
typedef int32_t (*TCommOptions)(void);
/* Called once after every load with the program's two error log functions. */
typedef void (*TCommTellErrorPointer)(TExtRegisterError registerError, TExtPostError postError);
/* Remote commands: post COMM_MSG_REMOTE_COMMAND to `window` while one is waiting; 0 stops. */
typedef int32_t (*TCommStartRemote)(int32_t window);
/* The waiting remote command, one per call. */
typedef int32_t (*TCommGetCommand)(char *answer);
/* A line for the module: "Log: " and a log line, or an event of the main window. */
typedef int32_t (*TCommTellString)(const char *text);

COMM_EXPORT int32_t CommGetNextOrder(char *answer);
COMM_EXPORT int32_t CommGetOrderFileName(char *answer);
COMM_EXPORT int32_t CommGetCoilList(const char *request, char *answer);
COMM_EXPORT int32_t CommGetCoilInfo(const char *coil, char *answer);
COMM_EXPORT int32_t CommInformOrderIn(const char *order);
COMM_EXPORT int32_t CommInformOrderReadyInMachine(const char *order);
COMM_EXPORT int32_t CommInformOrderReady(const char *order);
COMM_EXPORT int32_t CommPrintOrder(const char *order, const char *what);
COMM_EXPORT int32_t CommInformStartProduction(const char *order);
COMM_EXPORT int32_t CommInformRollChange(const char *oldCoil, const char *newCoil);
COMM_EXPORT int32_t CommInformRearCutDone(const char *coil);
COMM_EXPORT int32_t CommCancelOrder(const char *order);
COMM_EXPORT int32_t CommPrepareForUsedMaterial(char *fileName, char *text);
COMM_EXPORT int32_t CommInformUsedMaterial(void);
COMM_EXPORT int32_t CommLastError(char *answer);
COMM_EXPORT int32_t CommOptions(void);
COMM_EXPORT void CommTellErrorPointer(TExtRegisterError registerError, TExtPostError postError);
COMM_EXPORT int32_t CommStartRemote(int32_t window);
COMM_EXPORT int32_t CommGetCommand(char *answer);
COMM_EXPORT int32_t CommTellString(const char *text);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The program's post function, or a null pointer when the hosting process has none. Needs
 * <dlfcn.h>; link with -ldl on older C libraries. */
#include <dlfcn.h>
static inline TExtPostMessage CommFindPostMessage(void)
{
    return (TExtPostMessage)dlsym(RTLD_DEFAULT, COMM_POST_MESSAGE_NAME);
}

#endif /* COMMORDER_SDK_H */
