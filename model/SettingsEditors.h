#pragma once
// The settings editors between the page's model and the tracker commands: a value the
// tracker sends for an editor goes to the commands' rules, and what the rules make of an
// editor (its text, its problem or note) is kept in the page's model, which the page
// shows and korvel-dump prints.

namespace korvel {

class PageModel;
class TrackerCommands;

void bindSettingsEditors(PageModel& model, TrackerCommands& commands);

} // namespace korvel
