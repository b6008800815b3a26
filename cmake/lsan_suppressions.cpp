// Linked into every sanitized test program: leaks that belong to outside libraries.
//
// The JACK client library keeps its metadata in a Berkeley DB under /dev/shm/jack_db-<uid>; when
// a server elsewhere on the machine removes that folder as it ends (another run's jackd), opening
// a client, as the MIDI and audio backends do, leaks the database's handles.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdb-5.3.so\n";
}
