-- Presentation handlers for every level. LEVEL holds the name of the level
-- being loaded, so a level can add handlers of its own below.
--
-- Events:          { event = "<simulation event name>", actions = { ... } }
-- GenericEvents:   { name = "<generic event name>", actions = { ... } }
-- EventTranslators: { tag = "<tag>", from = "<generic event>", to = "<generic event>" }
--   (without "to" the event is dropped while the tag is active)
--
-- The help-box and cinematic events have built-in handlers; an entry here
-- with the same event name replaces them.

Events = {
}

GenericEvents = {
}

EventTranslators = {
}
