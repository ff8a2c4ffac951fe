drop trigger if exists bills_due_dates on bills;
