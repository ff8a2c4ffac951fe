
revoke execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_unknowns(boolean),
  auto_rebill.start_rperiodic_services(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() from public;
grant execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_unknowns(boolean),
  auto_rebill.start_rperiodic_services(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() to brovix_staff;
