/*
 * Ties the two objects together in both directions, then runs the storing step once for each
 * editor name, so the model is filled before the first signal.
 */
#include "model/SettingsEditors.h"

#include "commands/TrackerCommands.h"
#include "model/PageModel.h"

namespace korvel {

void bindSettingsEditors(PageModel& model, TrackerCommands& commands) {
    QObject::connect(&model, &PageModel::editorReceived, &commands, &TrackerCommands::receiveEditorText);
    auto keep = [&model, &commands](const QString& field) {
        const std::string name = field.toStdString();
        const QString problem = commands.editorProblem(field);
        model.setEditorText(name, commands.editorText(field));
        model.setFieldProblem(name, problem);
        // A field with a problem gets an empty note, so a problem and a tooltip are never stored
        // together.
        model.setValueNote(name, problem.isEmpty() ? commands.editorToolTip(field) : QString());
    };
    QObject::connect(&commands, &TrackerCommands::editorChecked, &model, keep);
    for (const QString& field : TrackerCommands::editorNames())
        keep(field);
}

} // namespace korvel
