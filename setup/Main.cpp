#include "platform/core/ParentWatch.h"
#include "setup/ConfigApp.h"
#include "setup/Resource.h"

CConfigApp theApp;

int main(int argc, char* argv[])
{
    // The game waits for the dialog's answer; nobody else wants it once the game is gone. The
    // game hands over its process id: it may have ended before this line.
    EndWithParent(ParentIdArgument(argc, argv));
    AfxSetResourceTable(&g_PrepdeskResources);
    return AfxWinMain(argc, argv);
}
