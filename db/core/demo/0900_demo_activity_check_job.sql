-- The demo installation uses the atypical-activity alerts.
update client_side_features set value = '1' where name = 'ALARM';
