// The probe's network work runs on one thread of its own, which drives
// every hop's libcurl transfer through one multi handle: a probe never
// blocks a runtime worker, and every curl call on a transfer is made on
// that one thread, without locks of ours. A probe mostly waits, so one
// thread carries any number of them; curl resolves names on threads of its
// own.
#pragma once

#include <functional>

#include <curl/curl.h>

namespace lumora::probe {

// Runs `task` on the I/O thread, soon, in the order of posting. Thread-safe;
// the first call starts the thread.
void post_to_io_thread(std::function<void()> task);

// On the I/O thread only. When `easy`'s transfer ends, `on_done` runs
// there with curl's result, once `easy` has left the multi handle; a
// transfer ended by end_transfer() does not call it. False when curl
// refuses the transfer (on_done is not called then either).
bool start_transfer(CURL* easy, std::function<void(CURLcode)> on_done);
// On the I/O thread only: takes `easy` out of the multi handle now, wherever
// its transfer is. Nothing of it is left running: no lookup is waited for
// (the transfer must have CURLOPT_QUICK_EXIT set).
void end_transfer(CURL* easy);

}  // namespace lumora::probe
