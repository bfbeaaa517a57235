// A quit request from the system (SIGTERM, SIGINT, SIGHUP) closes the main window the normal
// way, so the game and the high score are saved.
#pragma once

class QWidget;

void InstallQuitRequestHandler(QWidget *AMainWindow);
