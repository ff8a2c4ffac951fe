create schema if not exists bvx_calendar;
