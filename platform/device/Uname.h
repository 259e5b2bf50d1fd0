// The phone's uname(): the host's answer with the machine identifier of this process's
// simulated hardware ("iPhone6,1"), which the system reads to tell device generations apart.
#pragma once

struct utsname;

int device_uname(struct utsname* out);
