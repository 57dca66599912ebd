// skav: the game, started by the BBS for one caller or by the sysop with /L.
#include "game/Game.h"

int main(int argc, char** argv)
{
    RunVisit(argc, argv);
}
