-- The cash desk: bills found by the bar code printed on them, paid on the bill or on the
-- account, and the fiscal documents of payments that the fiscalisation outside the programs
-- keeps.

