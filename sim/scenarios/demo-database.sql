-- The demo's rows in the stand-in databases (scripts/demo, over the rows
-- of scripts/test-database): every demo customer's executor is the
-- stand-in customer executor on 127.0.0.1 (qord-sim customer, at the port
-- the demo gives the desk), and two customers have short position size
-- limits.
DELETE FROM customer_executors;
DELETE FROM short_position_limits;
INSERT INTO customer_executors VALUES ('C1001', '127.0.0.1'), ('C1002', '127.0.0.1'), ('C1003', '127.0.0.1');
INSERT INTO short_position_limits (customer_id, symbol, shares) VALUES
  ('C1001', 'IBM', '500'), ('C1001', 'GE', '300'), ('C1002', 'KO', '200');
