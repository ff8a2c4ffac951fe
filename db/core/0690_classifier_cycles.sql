-- A classifier element never becomes its own ancestor: a new parent from which the element can
-- be reached by walking up is refused, so every walk over the tree comes to an end.
create or replace function classifiers_no_cycle_t() returns trigger language plpgsql as $$
begin
  if new.parent_classifier_id is not null and exists (
      with recursive up(id) as (
        select new.parent_classifier_id
        union
        select c.parent_classifier_id from classifiers c join up on c.classifier_id = up.id
         where c.parent_classifier_id is not null
      )
      select 1 from up where id = new.classifier_id) then
    raise exception 'Элемент классификатора не может стать потомком самого себя'
      using errcode = 'check_violation';
  end if;
  return new;
end;
$$;

drop trigger if exists classifiers_no_cycle on classifiers;
create or replace trigger classifiers_no_cycle before insert or update of parent_classifier_id on classifiers
  for each row execute function classifiers_no_cycle_t();
