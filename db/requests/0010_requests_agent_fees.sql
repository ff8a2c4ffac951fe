create schema if not exists bvx_agent_fees authorization brovix_owner;
