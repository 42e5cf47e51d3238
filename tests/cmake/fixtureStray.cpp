// Data the version script lets out although the interface does not name it.
extern "C" {
extern int tvsFixtureStray;
int tvsFixtureStray = 7;
}
