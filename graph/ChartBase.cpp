#include "ChartBase.h"

ChartBase::ChartBase(QObject* parent) : QObject(parent) {}

ChartBase::~ChartBase() = default;
