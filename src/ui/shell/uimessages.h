#pragma once

class QWidget;

// Routes the core's messages and Yes/No questions to message boxes owned
// by parent (the main window), captioned with the product name.
void installMessageBoxes(QWidget *parent);
