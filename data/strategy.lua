-- Pacing of the enemies' attacks, in seconds. Every pause is drawn from a
-- normal distribution with the given mean and standard deviation.
Strategy = {
    -- Pause after a melee attack on a player before the next may start.
    AttackPeriodMean = 0.5,
    AttackPeriodStdDev = 0.1,
    -- Time a damaged player gets after being hit before the next hit or shot.
    HitPeriodMean = 1.0,
    HitPeriodStdDev = 0.2,
    -- Pause after a shot at a player.
    ShotPeriodMean = 3.0,
    ShotPeriodStdDev = 1.0,
    -- After a player starts a grapple, melee attacks on it need a meat shield.
    GrappleBlankoutMean = 5.0,
    GrappleBlankoutPeriodStdDev = 2.0,
}
