// skavedit: the sysop's editor, run by hand (/L at the console) or by the
// game's '*' for a sysop on the line.
#include "editor/Editor.h"

int main(int argc, char** argv)
{
    EditorMain(argc, argv);
}
