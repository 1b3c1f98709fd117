// vorlenta-server: the application server, and its administration commands.
#include "servermain.h"

int main(int argc, char *argv[])
{
    return vl::server::serverMain(argc, argv);
}
