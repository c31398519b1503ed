#include "program-list-item.hpp"

ProgramListItem::ProgramListItem(QWidget *parent) : QWidget(parent) {}
