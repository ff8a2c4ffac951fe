-- Company branches: one default branch per company (a branch without a company counts as one
-- company of its own), and the stored files attached to a branch.

drop index if exists company_info_one_default;
create unique index if not exists company_info_one_default_per_company
  on company_info ((coalesce(company_id, 0))) where is_default = 1;

