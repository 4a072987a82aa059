// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartBase.h"

// Defines the constructor and destructor; painting is left to subclasses.
ChartBase::ChartBase(QObject* parent) : QObject(parent) {}

ChartBase::~ChartBase() = default;
