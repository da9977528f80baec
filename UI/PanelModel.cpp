/*
 * Holds the services and a generation counter whose changes are signalled to every panel view;
 * quit ends the Qt application.
 */
#include "UI/PanelModel.h"

#include <QCoreApplication>

namespace tw {

PanelModel::PanelModel(Services& services, QObject* parent)
    : QObject(parent), s(services), quit([] { QCoreApplication::quit(); }) {}

void PanelModel::setGeneration(int generation) {
    if (generation == generation_)
        return;
    generation_ = generation;
    emit generationChanged(generation_);
}

} // namespace tw
