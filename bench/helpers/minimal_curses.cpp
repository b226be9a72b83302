// The smallest ncurses program the memory figure compares a door with: it
// takes the terminal, draws one word and waits for a key.
#include <curses.h>

int main() {
  initscr();
  raw();
  noecho();
  mvaddstr(0, 0, "ready");
  refresh();
  getch();
  endwin();
  return 0;
}
