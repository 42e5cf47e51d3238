#pragma once
// Opens a reservation's keys to every user of the machine, so that the timer program of whoever is
// logged on may update and delete it.

namespace calendrix {

// Replaces the security of the key and of every key below it with one entry: Everyone may read,
// write and delete. 0 done; 1 a security could not be set; 2 a key could not be opened; 3 a key's
// subkeys could not be listed (the first failure met).
int grantEveryone(const char* path, int root);

}  // namespace calendrix
