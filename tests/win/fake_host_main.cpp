// The host's real entry steps with the fake engine plugged in: what the process tests start.
#include "fake_engine.h"
#include "host_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    velmora::test::FakeEngine engine(velmora::test::FakeEngine::optionsFromEnvironment());
    return velmora::win::runHost(engine);
}
