-- Unlockable items, in order. None yet.
unlocks = {
}
