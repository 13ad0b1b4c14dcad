/*
 * Passes the parent on to QObject and leaves both process hooks empty for subclasses.
 */
#include "AKProcessEngine.h"

AKProcessEngine::AKProcessEngine(QObject *parent)
    : QObject(parent)
{
}

void AKProcessEngine::startProcess() {}

void AKProcessEngine::endProcess() {}
