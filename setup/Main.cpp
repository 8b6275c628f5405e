#include "setup/ConfigApp.h"
#include "setup/Resource.h"

CConfigApp theApp;

int main(int argc, char* argv[])
{
    AfxSetResourceTable(&g_PrepdeskResources);
    return AfxWinMain(argc, argv);
}
