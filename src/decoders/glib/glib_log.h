// GLib's log, in the decoder programs that link it, turned into icnsmake's
// warnings.
#ifndef ICNSPACK_GLIB_LOG_H_
#define ICNSPACK_GLIB_LOG_H_

// Sends what GLib and the libraries on it log to icnsmake as warnings, and
// what ends the process to standard error as well, where icnsmake looks for
// why it ended.
void SendGlibLogToIcnsmake();

#endif  // ICNSPACK_GLIB_LOG_H_
